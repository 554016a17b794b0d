#pragma once
#include <memory>
#include <string>

#include "platform/component.h"

class AudioClip;

// Lobby buttons: start a match through the loading scene, or quit.
class ButtonScenes : public Component {
 public:
  std::shared_ptr<AudioClip> audioClip;  // click sound; may be unset

  // An empty name draws one of the two challenge stages.
  void OnButtonScene(std::string sceneString);
  // After t seconds: stores "levelString" and "LevelInt" 1, then loads "ToLoad1".
  Routine OnTimeScene(std::string sceneString, float t);
  void ReturnGame();

  bool WantsUpdate() const override { return false; }
};

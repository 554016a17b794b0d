#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "platform/component.h"
#include "platform/input/input.h"

class AudioClip;
class AudioSource;

// Plays its clip startTime after a listed key goes down; ignores keys until soundTime after.
class KeySound : public Component {
 public:
  std::shared_ptr<AudioClip> audioClip;
  float startTime = 0.5f;
  float soundTime = 0.5f;
  std::optional<std::vector<KeyCode>> keyList;
  Ref<AudioSource> audioSource;  // taken at start
  bool ifKeySound = false;  // ready flag, set at start

  void Start() override;
  void Update() override;

 private:
  Routine OnTimePlayOneShot(float t);
  Routine OnTimeKeySound(float t);
};

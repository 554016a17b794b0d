#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/component.h"

class AudioClip;
class AudioSource;

// Plays its clip when a listed contact sensor touches an object with a listed tag; at most once
// per 0.5 s.
class CollisionSound : public Component {
 public:
  std::shared_ptr<AudioClip> audioClip;
  std::optional<std::vector<Ref<GameObject>>> objects;  // each with an IfCollision
  std::optional<std::vector<std::string>> tagList;
  Ref<AudioSource> audioSource;  // taken at start
  bool ifPlay = false;  // ready flag, set at start

  static constexpr float kRearm = 0.5f;

  void Start() override;
  void Update() override;

 private:
  bool Touches(GameObject* entry) const;
  Routine OnTimeIfPlay(float t);
};

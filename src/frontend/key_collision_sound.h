#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "platform/component.h"
#include "platform/input/input.h"

class AudioClip;
class AudioSource;

// While a listed key is held and a listed sensor touches something, plays its clip every
// soundTime seconds.
class KeyCollisionSound : public Component {
 public:
  std::shared_ptr<AudioClip> audioClip;
  std::optional<std::vector<Ref<GameObject>>> objects;  // each with an IfCollision
  std::optional<std::vector<KeyCode>> keyList;
  float soundTime = 0.3f;
  Ref<AudioSource> audioSource;  // taken at start
  bool ifPlay = false;  // set at start

  static constexpr float kContactCheck = 0.1f;
  static constexpr float kNoContactCheck = 0.3f;

  void Start() override;
  bool WantsUpdate() const override { return false; }

 private:
  bool AnySensor(bool touching) const;
  Routine OnKeySound(float t);
  Routine OnIfCollisionTrue(float t);
  Routine OnIfCollisionFalse(float t);
};

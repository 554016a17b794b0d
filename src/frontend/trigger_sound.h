#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "platform/component.h"

class AudioClip;
class AudioSource;

// While W or S is held, plays its clip every 0.25 s once for each occupied trigger zone.
class TriggerSound : public Component {
 public:
  std::shared_ptr<AudioClip> audioClip;
  std::optional<std::vector<Ref<GameObject>>> objects;  // each with an IfTrigger
  Ref<AudioSource> audioSource;  // taken at start

  static constexpr float kPeriod = 0.25f;

  void Start() override;
  bool WantsUpdate() const override { return false; }

 private:
  Routine OnTriggerSound(float t);
};

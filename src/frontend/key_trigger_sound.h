#pragma once
#include <memory>

#include "platform/component.h"

class AudioClip;
class AudioSource;

// While W or S is held, plays its clip once every 0.3 s.
class KeyTriggerSound : public Component {
 public:
  std::shared_ptr<AudioClip> audioClip;
  Ref<AudioSource> source;  // taken at start

  static constexpr float kPeriod = 0.3f;

  void Start() override;
  bool WantsUpdate() const override { return false; }

 private:
  Routine OnKeySound(float t);
};

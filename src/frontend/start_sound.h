#pragma once
#include <memory>

#include "platform/component.h"

class AudioClip;
class AudioSource;

// Plays its clip on its own audio source when asked, startTime later (0: at once); further
// requests are ignored until soundTime after the sound.
class StartSound : public Component {
 public:
  std::shared_ptr<AudioClip> audioClip;
  float startTime = 0.5f;  // request to sound
  float soundTime = 0.5f;  // sound to re-arm
  Ref<AudioSource> audioSource;  // taken at start
  bool ifKeySound = false;  // ready flag, set at start

  void Start() override;
  bool WantsUpdate() const override { return false; }

  void InitializeSound();

 private:
  void PlayNow();
  Routine OnTimePlayOneShot(float t);
  Routine OnTimeKeySound(float t);
};

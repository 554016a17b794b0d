#pragma once
#include <memory>

#include "platform/audio/audio_system.h"
#include "platform/component.h"

class AudioClip;
class AudioMixerGroup;

// Plays clips at a game object: one main voice (Play/Stop, looped or not) and overlapping one-shots.
class AudioSource : public Component {
 public:
  std::shared_ptr<AudioClip> clip;
  float volume = 1;
  bool loop = false;
  bool playOnAwake = false;
  bool mute = false;
  std::shared_ptr<AudioMixerGroup> outputAudioMixerGroup;

  void Play();
  void Stop();
  void Pause();
  void UnPause();
  void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1);
  bool isPlaying() const;
  void SetVolume(float v);

  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }

 private:
  VoiceHandle voice_ = 0;
};

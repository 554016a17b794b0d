#pragma once
#include <memory>

#include "frontend/audio.h"
#include "platform/component.h"

class AudioClip;
class AudioMixer;

// The game's one audio hub: owns the mixer, wires the lobby's volume sliders to it, plays
// one-shots on "AudioSource" and the music loop on "BackgroundClip". The first manager that
// comes to life survives every scene load; later ones remove their own object.
class AudioManager : public Component {
 public:
  using Audio = ::Audio;

  static Ref<AudioManager> instance;
  static std::shared_ptr<AudioMixer> audioMixer;

  // Stored-settings keys of what the player set: decibels of the two groups, the mute (0/1).
  static constexpr const char* kStoredSFX = "VolumeSFX";
  static constexpr const char* kStoredBGM = "VolumeBGM";
  static constexpr const char* kStoredMute = "Muted";

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Connects "SliderSFX" and "SliderBGM" of the current scene to the two volume setters.
  void SliderAudio();

  // Mixer parameter "SFX" / "BGM" in decibels, passed on unchanged. The value is kept in the
  // stored settings too, once the slider has rested a moment (a drag is not a disk write a frame).
  static void SetSFXVolume(float v);
  static void SetBGMVolume(float v);
  // The mixer parameter now, after the stored values were put back ("SFX" / "BGM"; 0 when the
  // mixer cannot load).
  static float Volume(const char* parameter);
  // The player's mute, kept in the stored settings; the pause overlay does not touch it.
  static void SetMuted(bool muted);
  static bool IsMuted();
  // Puts the stored volumes and mute back into the mixer and the audio system; once per run
  // (again after the manager is gone), whoever asks first.
  static void RestoreSettings();
  // Writes a volume change that is still waiting.
  static void StoreSettings();
  // Writes "/Audio.json" in the data folder: {"volume":v} and a line end.
  static void AudioJsonStoring(float v);
  // Once, overlapping, on the object named "AudioSource".
  static void PlaySound(const std::shared_ptr<AudioClip>& audioClip);
  static void PlaySound(GameObject* gameObject, const std::shared_ptr<AudioClip>& audioClip);
  // Replaces the music on "BackgroundClip" and loops it from the start.
  static void PlayLoop(const std::shared_ptr<AudioClip>& audioClip);

 private:
  static void LoadMixer();
  static void SetVolume(const char* parameter, float v);

  static bool restored_;
  static bool pending_;
  static float restedFor_;  // unscaled seconds since the last volume change
};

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

  void Awake() override;
  void Start() override;
  bool WantsUpdate() const override { return false; }

  // Connects "SliderSFX" and "SliderBGM" of the current scene to the two volume setters.
  void SliderAudio();

  // Mixer parameter "SFX" / "BGM" in decibels, passed on unchanged.
  static void SetSFXVolume(float v);
  static void SetBGMVolume(float v);
  // Writes "/Audio.json" in the data folder: {"volume":v} and a line end.
  static void AudioJsonStoring(float v);
  // Once, overlapping, on the object named "AudioSource".
  static void PlaySound(const std::shared_ptr<AudioClip>& audioClip);
  static void PlaySound(GameObject* gameObject, const std::shared_ptr<AudioClip>& audioClip);
  // Replaces the music on "BackgroundClip" and loops it from the start.
  static void PlayLoop(const std::shared_ptr<AudioClip>& audioClip);

 private:
  static void LoadMixer();
};

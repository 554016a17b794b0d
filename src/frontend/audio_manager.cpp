/*
 * Holds one mixer, one mute and one set of volumes in static state, so the setters work with or
 * without a manager alive. Awake settles which manager survives and puts the stored values back. A
 * volume change reaches the mixer at once but is only marked as pending; Update writes it after it
 * has rested, and OnDestroy writes what still waits before clearing the state for the next
 * manager. The play functions do nothing when their clip, object or source is missing.
 */
#include "frontend/audio_manager.h"
#include <utility>


#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/data_folder.h"
#include "platform/debug.h"
#include "platform/number_text.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/time.h"
#include "platform/ui/slider.h"

Ref<AudioManager> AudioManager::instance;
std::shared_ptr<AudioMixer> AudioManager::audioMixer;
bool AudioManager::restored_ = false;
bool AudioManager::pending_ = false;
float AudioManager::restedFor_ = 0;

namespace {
constexpr float kStoreAfter = 0.4;  // seconds a slider rests before its value is written
}

void AudioManager::Awake() {
  if (instance && instance.Get() != this) {
    // A duplicate returns before it touches the shared state; the same instance test in Start,
    // Update and OnDestroy keeps it from acting there either.
    Destroy(gameObject());
    return;
  }
  instance = this;
  DontDestroyOnLoad(gameObject());
  RestoreSettings();
}

void AudioManager::Update() {
  if (instance.Get() != this || !pending_) return;
  // Unscaled time lets the wait run out while game time is slowed or stopped. Each accepted change
  // sets the count back to 0, so changes at 0 s and 0.3 s give one write at about 0.7 s.
  restedFor_ += Time::unscaledDeltaTime;
  if (restedFor_ >= kStoreAfter) StoreSettings();
}

void AudioManager::OnDestroy() {
  if (instance.Get() != this) return;
  StoreSettings();
  // The next manager (a new run in tests, a new game) reads the stored values afresh, into the
  // mixer as it is then.
  restored_ = false;
  audioMixer = nullptr;
}

void AudioManager::RestoreSettings() {
  if (restored_) return;
  // Set before the work, so a mixer that fails to load is not tried again from here; the mute
  // below is applied all the same.
  restored_ = true;
  if (!audioMixer) LoadMixer();
  if (audioMixer) {
    for (const auto& [key, parameter] : {std::pair{kStoredSFX, "SFX"}, std::pair{kStoredBGM, "BGM"}}) {
      if (!StoredSettings::HasKey(key)) continue;
      const float dB = StoredSettings::GetFloat(key, 0);
      float used = dB;
      // Reading the value back shows whether the mixer changed it. A difference is only logged;
      // the stored number stays until the next volume change is written.
      if (!audioMixer->SetFloat(parameter, dB)) Debug::Log(std::string("AudioManager: stored ") + key + " not usable");
      else if (audioMixer->GetFloat(parameter, used) && used != dB)
        Debug::Log(std::string("Stored \"") + key + "\" " + NumberText::Shortest(dB) + " dB is out of range; using " +
                   NumberText::Shortest(used));
    }
  }
  AudioSystem::SetMuted(StoredSettings::GetSwitch(kStoredMute));
}

void AudioManager::StoreSettings() {
  if (!pending_) return;
  pending_ = false;
  float dB = 0;
  // The mixer is read, not the slider, so the value in use is what gets kept. Both groups are
  // written even when only one changed.
  if (audioMixer && audioMixer->GetFloat("SFX", dB)) StoredSettings::SetFloat(kStoredSFX, dB);
  if (audioMixer && audioMixer->GetFloat("BGM", dB)) StoredSettings::SetFloat(kStoredBGM, dB);
}

float AudioManager::Volume(const char* parameter) {
  RestoreSettings();
  if (!audioMixer) LoadMixer();
  float dB = 0;
  if (audioMixer) audioMixer->GetFloat(parameter, dB);
  return dB;
}

void AudioManager::SetMuted(bool muted) {
  AudioSystem::SetMuted(muted);
  StoredSettings::SetInt(kStoredMute, muted ? 1 : 0);
}

bool AudioManager::IsMuted() { return AudioSystem::IsMuted(); }

void AudioManager::Start() {
  if (instance.Get() != this) return;
  LoadMixer();
  SliderAudio();
}

void AudioManager::LoadMixer() { audioMixer = Resources::Load<AudioMixer>("声音\\PlayerAudioMixer"); }

void AudioManager::SliderAudio() {
  if (GameObject* go = GameObject::Find("SliderSFX"))
    if (auto* slider = go->GetComponent<Slider>()) slider->onValueChanged.AddListener([](float v) { SetSFXVolume(v); });
  if (GameObject* go = GameObject::Find("SliderBGM"))
    if (auto* slider = go->GetComponent<Slider>()) slider->onValueChanged.AddListener([](float v) { SetBGMVolume(v); });
}

void AudioManager::SetVolume(const char* parameter, float v) {
  if (!audioMixer) LoadMixer();
  // A value the mixer refuses leaves the pending flag and the rest count as they were.
  if (!audioMixer || !audioMixer->SetFloat(parameter, v)) return;
  pending_ = true;
  restedFor_ = 0;
  // Without a manager alive nothing would write it later.
  if (!instance) StoreSettings();
}

void AudioManager::SetSFXVolume(float v) { SetVolume("SFX", v); }
void AudioManager::SetBGMVolume(float v) { SetVolume("BGM", v); }

void AudioManager::AudioJsonStoring(float v) {
  Audio audio;
  audio.volume = v;
  const std::string json = AudioToJson(audio);
  // Empty text means the volume was NaN or infinite; returning here leaves an existing file
  // untouched.
  if (json.empty()) {
    Debug::Log("Audio.json: a volume that is not a finite number is not written");
    return;
  }
  DataFolder::WriteTextFile("/Audio.json", json + "\n");
}

void AudioManager::PlaySound(const std::shared_ptr<AudioClip>& audioClip) {
  if (!audioClip) return;
  GameObject* go = GameObject::Find("AudioSource");
  if (!go) return;
  if (auto* source = go->GetComponent<AudioSource>()) source->PlayOneShot(audioClip);
}

void AudioManager::PlaySound(GameObject* gameObject, const std::shared_ptr<AudioClip>& audioClip) {
  if (!audioClip || !gameObject) return;
  if (auto* source = gameObject->GetComponent<AudioSource>()) source->PlayOneShot(audioClip);
}

void AudioManager::PlayLoop(const std::shared_ptr<AudioClip>& audioClip) {
  if (!audioClip) return;
  GameObject* go = GameObject::Find("BackgroundClip");
  if (!go) return;
  auto* source = go->GetComponent<AudioSource>();
  if (!source) return;
  // There is no test for the same clip, so asking for the track already playing starts it again.
  source->Stop();
  source->clip = audioClip;
  source->loop = true;
  source->Play();
}

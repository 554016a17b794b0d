#include "frontend/audio_manager.h"

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/data_folder.h"
#include "platform/debug.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/ui/slider.h"

Ref<AudioManager> AudioManager::instance;
std::shared_ptr<AudioMixer> AudioManager::audioMixer;

void AudioManager::Awake() {
  if (instance && instance.Get() != this) {
    Destroy(gameObject());
    return;
  }
  instance = this;
  DontDestroyOnLoad(gameObject());
}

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

void AudioManager::SetSFXVolume(float v) {
  if (!audioMixer) LoadMixer();
  if (audioMixer) audioMixer->SetFloat("SFX", v);
}

void AudioManager::SetBGMVolume(float v) {
  if (!audioMixer) LoadMixer();
  if (audioMixer) audioMixer->SetFloat("BGM", v);
}

void AudioManager::AudioJsonStoring(float v) {
  Audio audio;
  audio.volume = v;
  const std::string json = AudioToJson(audio);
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
  source->Stop();
  source->clip = audioClip;
  source->loop = true;
  source->Play();
}

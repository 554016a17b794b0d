#include "platform/audio/audio_source.h"

#include "platform/audio/audio_clip.h"
#include "platform/game_object.h"
#include "platform/telemetry.h"

namespace {
// Every clip a source plays goes into the run's events, under the object that sounds it (a
// fighter's sounds under its root), so a run can be checked for what was heard.
void Heard(GameObject* emitter, const AudioClip& clip) { Telemetry::Event("sound", Telemetry::OwnerName(emitter), clip.name); }
}  // namespace

void AudioSource::Awake() {
  if (playOnAwake && clip) Play();
}

void AudioSource::Play() {
  Stop();
  if (!clip) return;
  const float v = mute ? 0.f : volume;
  voice_ = loop ? AudioSystem::PlayLooped(clip, v, outputAudioMixerGroup)
                : AudioSystem::PlayOneShot(clip, v, outputAudioMixerGroup);
  Heard(gameObject(), *clip);
}

void AudioSource::Stop() {
  if (voice_) AudioSystem::Stop(voice_);
  voice_ = 0;
}

void AudioSource::Pause() { Stop(); }
void AudioSource::UnPause() {}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
  if (!oneShot) return;
  AudioSystem::PlayOneShot(oneShot, mute ? 0.f : volume * volumeScale, outputAudioMixerGroup);
  Heard(gameObject(), *oneShot);
}

bool AudioSource::isPlaying() const { return voice_ && AudioSystem::IsPlaying(voice_); }

void AudioSource::SetVolume(float v) {
  volume = v;
  if (voice_) AudioSystem::SetVolume(voice_, mute ? 0.f : v);
}

void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

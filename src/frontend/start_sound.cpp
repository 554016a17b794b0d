#include "frontend/start_sound.h"

#include "platform/audio/audio_source.h"

void StartSound::Start() {
  ifKeySound = true;
  audioSource = GetComponent<AudioSource>();
}

void StartSound::InitializeSound() {
  if (!ifKeySound) return;
  ifKeySound = false;
  // No delay means this very frame: a wait of nothing would still last until the next one.
  if (startTime <= 0) PlayNow();
  else StartCoroutine(OnTimePlayOneShot(startTime));
}

void StartSound::PlayNow() {
  if (audioSource) audioSource->PlayOneShot(audioClip);
  StartCoroutine(OnTimeKeySound(soundTime));
}

Routine StartSound::OnTimePlayOneShot(float t) {
  co_await WaitForSeconds{t};
  PlayNow();
}

Routine StartSound::OnTimeKeySound(float t) {
  co_await WaitForSeconds{t};
  // The request left the flag false, so the toggle makes it true.
  ifKeySound = !ifKeySound;
}

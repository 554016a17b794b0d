/*
 * A request clears the ready flag and starts a chain: one routine waits and plays, then starts
 * another that waits and re-arms.
 */
#include "frontend/start_sound.h"

#include "platform/audio/audio_source.h"

void StartSound::Start() {
  ifKeySound = true;
  audioSource = GetComponent<AudioSource>();
}

void StartSound::InitializeSound() {
  if (!ifKeySound) return;
  ifKeySound = false;
  StartCoroutine(OnTimePlayOneShot(startTime));
}

Routine StartSound::OnTimePlayOneShot(float t) {
  co_await WaitForSeconds{t};
  if (audioSource) audioSource->PlayOneShot(audioClip);
  StartCoroutine(OnTimeKeySound(soundTime));
}

Routine StartSound::OnTimeKeySound(float t) {
  co_await WaitForSeconds{t};
  // The request left the flag false, so the toggle makes it true.
  ifKeySound = !ifKeySound;
}

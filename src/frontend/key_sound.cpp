/*
 * Runs one chain per key press: Update clears ifKeySound, one coroutine waits and plays, and a
 * second waits and makes the keys count again. With the default times that is 1 s after the press.
 */
#include "frontend/key_sound.h"

#include "platform/audio/audio_source.h"

void KeySound::Start() {
  ifKeySound = true;
  audioSource = GetComponent<AudioSource>();
}

void KeySound::Update() {
  if (!audioClip || !keyList || !ifKeySound) return;
  for (KeyCode key : *keyList)
    if (Input::GetKeyDown(key)) {
      ifKeySound = false;
      StartCoroutine(OnTimePlayOneShot(startTime));
      return;
    }
}

Routine KeySound::OnTimePlayOneShot(float t) {
  co_await WaitForSeconds{t};
  if (audioSource) audioSource->PlayOneShot(audioClip);
  StartCoroutine(OnTimeKeySound(soundTime));
}

Routine KeySound::OnTimeKeySound(float t) {
  co_await WaitForSeconds{t};
  // The flag has been false since the press and no second chain can start meanwhile, so the flip
  // sets it.
  ifKeySound = !ifKeySound;
}

/*
 * Polls the held keys from one endless coroutine, so the first sound can lag the press by up to
 * kPeriod and a tap between two polls stays silent.
 */
#include "frontend/key_trigger_sound.h"

#include "platform/audio/audio_source.h"
#include "platform/input/input.h"

void KeyTriggerSound::Start() {
  source = GetComponent<AudioSource>();
  StartCoroutine(OnKeySound(kPeriod));
}

Routine KeyTriggerSound::OnKeySound(float t) {
  for (;;) {
    if (audioClip && source && (Input::GetKey(KeyCode::W) || Input::GetKey(KeyCode::S))) source->PlayOneShot(audioClip);
    co_await WaitForSeconds{t};
  }
}

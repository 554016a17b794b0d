/*
 * Runs up to three endless coroutines that meet in ifPlay. One plays the clip while a key is held
 * and the flag is set; the other two poll the sensors, setting the flag on contact and clearing it
 * on lost contact. Without sensors those two never start, so the flag stays set and the keys alone
 * decide.
 */
#include "frontend/key_collision_sound.h"

#include "core/if_collision.h"
#include "platform/audio/audio_source.h"

void KeyCollisionSound::Start() {
  audioSource = GetComponent<AudioSource>();
  ifPlay = true;
  StartCoroutine(OnKeySound(soundTime));
  if (objects && !objects->empty()) {
    StartCoroutine(OnIfCollisionTrue(kContactCheck));
    StartCoroutine(OnIfCollisionFalse(kNoContactCheck));
  }
}

Routine KeyCollisionSound::OnKeySound(float t) {
  for (;;) {
    if (audioClip && audioSource && keyList && ifPlay)
      for (KeyCode key : *keyList)
        if (Input::GetKey(key)) {
          audioSource->PlayOneShot(audioClip);
          // One clip per round, however many listed keys are held.
          break;
        }
    co_await WaitForSeconds{t};
  }
}

// Whether some listed sensor is in contact (touching) or out of contact (!touching).
bool KeyCollisionSound::AnySensor(bool touching) const {
  if (!objects) return false;
  for (const Ref<GameObject>& entry : *objects) {
    if (!entry) continue;
    auto* sensor = entry->GetComponent<IfCollision>();
    if (sensor && sensor->ifCollision == touching) return true;
  }
  return false;
}

Routine KeyCollisionSound::OnIfCollisionTrue(float t) {
  for (;;) {
    co_await WaitForSeconds{t};
    if (AnySensor(true)) ifPlay = true;
  }
}

Routine KeyCollisionSound::OnIfCollisionFalse(float t) {
  for (;;) {
    co_await WaitForSeconds{t};
    if (AnySensor(false)) ifPlay = false;
  }
}

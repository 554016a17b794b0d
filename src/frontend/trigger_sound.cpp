/*
 * Polls keys and zones from an endless coroutine rather than every frame, so a key tapped between
 * two polls makes no sound.
 */
#include "frontend/trigger_sound.h"

#include "core/if_trigger.h"
#include "platform/audio/audio_source.h"
#include "platform/input/input.h"

void TriggerSound::Start() {
  audioSource = GetComponent<AudioSource>();
  StartCoroutine(OnTriggerSound(kPeriod));
}

Routine TriggerSound::OnTriggerSound(float t) {
  for (;;) {
    if (audioClip && audioSource && objects && (Input::GetKey(KeyCode::W) || Input::GetKey(KeyCode::S)))
      for (const Ref<GameObject>& zone : *objects) {
        if (!zone) continue;
        auto* sensor = zone->GetComponent<IfTrigger>();
        // The loop goes on after a hit: two occupied zones start the clip twice in one poll.
        if (sensor && sensor->ifTrigger) audioSource->PlayOneShot(audioClip);
      }
    co_await WaitForSeconds{t};
  }
}

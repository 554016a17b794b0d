/*
 * Walks the listed sensors each frame until one touches a listed tag, then plays the clip and
 * clears ifPlay; a coroutine sets it again after kRearm. ImpactFx watches ifPlay fall to learn
 * that the clip has played, and then swaps audioClip, so the flag must drop with each play.
 */
#include "frontend/collision_sound.h"

#include <algorithm>

#include "core/if_collision.h"
#include "platform/audio/audio_source.h"

void CollisionSound::Start() {
  ifPlay = true;
  audioSource = GetComponent<AudioSource>();
}

bool CollisionSound::Touches(GameObject* entry) const {
  auto* sensor = entry->GetComponent<IfCollision>();
  if (!sensor || !sensor->ifCollision || !tagList) return false;
  GameObject* other = sensor->GetCollisionObject();
  return other && std::find(tagList->begin(), tagList->end(), other->tag) != tagList->end();
}

void CollisionSound::Update() {
  if (!audioClip || !audioSource || !objects || objects->empty() || !ifPlay) return;
  for (const Ref<GameObject>& entry : *objects) {
    if (!entry) continue;
    try {
      if (!Touches(entry.Get())) continue;
      ifPlay = false;
      audioSource->PlayOneShot(audioClip);
      StartCoroutine(OnTimeIfPlay(kRearm));
      return;
    } catch (...) {
      // A throw while testing or playing for one sensor leaves the sound ready, and the loop goes
      // on to the next entry.
      ifPlay = true;
    }
  }
}

Routine CollisionSound::OnTimeIfPlay(float t) {
  co_await WaitForSeconds{t};
  ifPlay = true;
}

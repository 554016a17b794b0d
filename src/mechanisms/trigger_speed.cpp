/*
 * Watches a zone with a polling coroutine. When a listed part is found, it raises the part's drag,
 * starts a second coroutine to lower it later, and ends the watch.
 */
#include "mechanisms/trigger_speed.h"

#include "core/if_trigger.h"
#include "mechanisms/hierarchy.h"
#include "platform/physics/rigidbody.h"

void TriggerSpeed::Start() {
  if (tagList.empty()) {
    tagList.push_back("PlayerBody");
    tagList.push_back("PlayerHead");
  }
  StartCoroutine(OnTimeTriggerSpeed());
}

void TriggerSpeed::IfTriggerSpeed() { StartCoroutine(OnTimeTriggerSpeed()); }

Routine TriggerSpeed::OnTimeTriggerSpeed() {
  for (;;) {
    Ref<IfTrigger> sensor = GetComponent<IfTrigger>();
    // The wait comes before the first read, and speed is read anew each round. A visit that falls
    // between two polls goes unnoticed.
    co_await WaitForSeconds{speed};
    if (!sensor) co_return;
    if (!sensor->ifTrigger) continue;
    GameObject* occupant = sensor->GetTriggerObject();
    if (!occupant) co_return;
    if (!Mechanisms::TagListed(tagList, occupant->tag)) continue;
    if (auto* body = occupant->GetComponent<Rigidbody>()) body->drag = 8;
    // Runs on its own, so this watch can end while the 3 s pass.
    StartCoroutine(OnTextSetPlayerSpeed(occupant, 3));
    co_return;
  }
}

Routine TriggerSpeed::OnTextSetPlayerSpeed(Ref<GameObject> game, float t) {
  co_await WaitForSeconds{t};
  if (!game) co_return;
  // 2, not what it was before: the parts' designed drag.
  if (auto* body = game->GetComponent<Rigidbody>()) body->drag = 2;
}

/*
 * Translates one object's presence in the zone into the ifClosed flag of the listed barriers. A
 * barrier that is already passable still turns solid on its own timer.
 */
#include "mechanisms/trigger_collision_closed.h"

#include "mechanisms/collision_closed.h"
#include "platform/physics/collider.h"

bool TriggerCollisionClosed::IsTriggerObject(Collider* other) const {
  return other && triggerObject && other->gameObject() == triggerObject.Get();
}

void TriggerCollisionClosed::SetClosed(bool closed) {
  for (const Ref<CollisionClosed>& barrier : collisionCloseds)
    if (barrier) barrier->ifClosed = closed;
}

void TriggerCollisionClosed::OnTriggerEnter(Collider* other) {
  if (IsTriggerObject(other)) SetClosed(false);
}

// Repeats the write during the stay, so a flag set to true elsewhere is cleared again.
void TriggerCollisionClosed::OnTriggerStay(Collider* other) {
  if (IsTriggerObject(other)) SetClosed(false);
}

void TriggerCollisionClosed::OnTriggerExit(Collider* other) {
  if (IsTriggerObject(other)) SetClosed(true);
}

/*
 * Filters contacts by hierarchy membership, then makes the box a trigger and leaves a coroutine to
 * turn it solid again.
 */
#include "mechanisms/collision_closed.h"

#include "mechanisms/hierarchy.h"
#include "platform/physics/box_collider.h"

namespace {
// An inactive root yields an empty list, so nothing matches it.
bool InActiveHierarchy(GameObject* root, GameObject* game) {
  for (GameObject* o : Mechanisms::Hierarchy(root, true))
    if (o == game) return true;
  return false;
}
}  // namespace

void CollisionClosed::OnCollisionEnter(const Collision& collision) {
  if (!ifClosed) return;
  GameObject* other = collision.gameObject;
  if (!other) return;
  // Tested before closedObject, so an object in both hierarchies does not open the barrier.
  if (noObject && InActiveHierarchy(noObject.Get(), other)) return;
  CollisionClosedObject(other);
}

void CollisionClosed::CollisionClosedObject(GameObject* game) {
  if (!ifClosed || !closedObject || !game) return;
  if (!InActiveHierarchy(closedObject.Get(), game)) return;
  auto* box = GetComponent<BoxCollider>();
  if (!box) return;
  // A trigger volume gives no contacts, so nothing re-opens it until it is solid again.
  box->isTrigger = true;
  StartCoroutine(OnTimeClosed());
}

Routine CollisionClosed::OnTimeClosed() {
  // Held as a Ref because the collider may be gone when the wait ends.
  Ref<BoxCollider> box = GetComponent<BoxCollider>();
  co_await WaitForSeconds{1};
  if (box) box->isTrigger = false;
}

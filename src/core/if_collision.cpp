/*
 * Flags contacts with objects outside an excluded hierarchy. Start takes a snapshot of that
 * hierarchy, and the contact callbacks check the other party against it before recording anything.
 * Enter stores flag, object and closest point, Stay can raise the flag again, and Exit clears flag
 * and object.
 */
#include "core/if_collision.h"

#include <stdexcept>

#include "platform/physics/collider.h"

namespace {
void CollectAll(GameObject* go, std::vector<Ref<GameObject>>& out) {
  out.emplace_back(go);
  for (Transform* child : go->transform()->children()) CollectAll(child->gameObject(), out);
}
}  // namespace

void IfCollision::Start() {
  if (!noGame) noGame = gameObject();
  std::vector<Ref<GameObject>> list;
  CollectAll(noGame.Get(), list);  // inactive ones too
  // Set in one go once the walk is complete; objects parented under noGame later are not excluded.
  childs = std::move(list);
}

bool IfCollision::Excluded(const Collision& collision) const {
  // For a contact before Start, Enter catches this and leaves the flag false.
  if (!childs) throw std::logic_error("exclusion list not built yet");
  if (!collision.gameObject) throw std::invalid_argument("contact without another party");
  const Transform* other = collision.gameObject->transform();
  for (const Ref<GameObject>& entry : *childs)
    if (entry && entry->transform() == other) return true;
  return false;
}

void IfCollision::OnCollisionEnter(const Collision& collision) {
  try {
    if (Excluded(collision)) return;
    ifCollision = true;
    collisionObject = collision.gameObject;
    // Taken at first touch; Stay does not refresh it.
    if (collision.collider) closestPoint = collision.collider->ClosestPoint(transform()->position());
  } catch (...) {
    ifCollision = false;
  }
}

void IfCollision::OnCollisionStay(const Collision& collision) {
  try {
    if (Excluded(collision)) return;
    if (ifCollisionStay) ifCollision = true;
  } catch (...) {
    if (ifCollisionStay) ifCollision = false;
  }
}

void IfCollision::OnCollisionExit(const Collision& collision) {
  try {
    if (Excluded(collision)) return;
    ifCollision = false;
    collisionObject = nullptr;
  } catch (...) {
    // An end that cannot be judged changes nothing.
  }
}

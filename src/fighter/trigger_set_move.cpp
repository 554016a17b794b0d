/*
 * Lists the fighters whose "PlayerBody" collider is in the volume. Enter and exit both look up the
 * "Player" root above the collider, then add or remove one entry for it.
 */
#include "fighter/trigger_set_move.h"

#include <algorithm>
#include <exception>

#include "platform/physics/collider.h"

namespace {
// Searches depth first and skips inactive children with all that is below them; the starting
// object's own state is not tested.
bool InActiveTree(Transform* t, const Transform* wanted) {
  if (t == wanted) return true;
  for (Transform* c : t->children())
    if (c->gameObject()->activeSelf() && InActiveTree(c, wanted)) return true;
  return false;
}
}  // namespace

void TriggerSetMove::Start() { games.clear(); }

GameObject* TriggerSetMove::FighterRootOf(GameObject* part) {
  for (GameObject* root : GameObject::FindGameObjectsWithTag("Player"))
    if (InActiveTree(root->transform(), part->transform())) return root;
  return nullptr;
}

// Adds one entry per collider, so a fighter with two such colliders is listed twice and each exit
// takes one entry away.
void TriggerSetMove::OnTriggerEnter(Collider* other) {
  try {
    if (!other || !other->gameObject()->CompareTag("PlayerBody")) return;
    if (GameObject* root = FighterRootOf(other->gameObject())) games.emplace_back(root);
  } catch (const std::exception&) {
  }
}

void TriggerSetMove::OnTriggerExit(Collider* other) {
  try {
    if (!other || !other->gameObject()->CompareTag("PlayerBody")) return;
    GameObject* root = FighterRootOf(other->gameObject());
    if (!root) return;
    auto it = std::find_if(games.begin(), games.end(), [root](const Ref<GameObject>& g) { return g.Get() == root; });
    if (it != games.end()) games.erase(it);
  } catch (const std::exception&) {
  }
}

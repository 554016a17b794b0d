/*
 * Sorts whatever leaves the trigger volume by tag. A fighter part goes to RangeActivity, which
 * searches the players' hierarchies for its owner; a listed prop goes to ResetGameObject, which
 * speaks to PropRenewal through two events, removal at once and creation after a delay.
 */
#include "match/player_range_activity.h"

#include <functional>

#include "core/event_center.h"
#include "match/ltem_object.h"
#include "platform/debug.h"
#include "platform/physics/collider.h"
#include "platform/telemetry.h"
#include "combat/volume_control_single.h"

void PlayerRangeActivity::OnTriggerExit(Collider* other) {
  try {
    if (!other) return;
    GameObject* go = other->gameObject();
    const std::string tag = go->tag;
    if (tag == playerTag) RangeActivity(go);
    if (tagList)
      for (const std::string& entry : *tagList)
        if (entry == tag) ResetGameObject(go);
  } catch (...) {
  }
}

namespace {
bool InActiveHierarchy(GameObject* root, const Transform* target) {
  if (root->transform() == target) return true;
  for (Transform* child : root->transform()->children()) {
    GameObject* c = child->gameObject();
    // Switched-off branches are skipped, so a part of an inactive rig finds no owner.
    if (c->activeSelf() && InActiveHierarchy(c, target)) return true;
  }
  return false;
}
}  // namespace

void PlayerRangeActivity::RangeActivity(GameObject* game) {
  if (!game) return;
  const std::vector<GameObject*> roots = GameObject::FindGameObjectsWithTag("Player");
  for (GameObject* root : roots) {
    if (!InActiveHierarchy(root, game->transform())) continue;
    auto* volume = root->GetComponent<VolumeControlSingle>();
    if (!volume) return;
    volume->PlayerDemise();
    // LevelManagerSingle counts this flag, so clearing it can decide the level.
    volume->ifSurvival = false;
    Debug::Log("死亡");
    Telemetry::Event("outOfBounds", root->name, game->name);
  }
}

void PlayerRangeActivity::ResetGameObject(GameObject* game) {
  if (!game) return;
  if (ltemObjects)
    if (auto* item = game->GetComponent<LtemObject>())
      for (const Ref<LtemObject>& entry : *ltemObjects)
        if (entry && entry->key == item->key && entry->GamePrefab)
          StartCoroutine(OnNetworkSpawn({entry->GamePrefab}));
  // Comes last because PropRenewal destroys game on this event, and the loop above still reads its
  // key.
  EventCenter::Broadcast(EventTypes::DestroyNetworkObjects, std::vector<GameObject*>{game});
}

// Taken by value so the list survives the wait inside the coroutine.
Routine PlayerRangeActivity::OnNetworkSpawn(std::vector<Prefab> gameObjects) {
  co_await WaitForSeconds{2};
  EventCenter::Broadcast(EventTypes::InitializeNetworkObjects, std::move(gameObjects));
}

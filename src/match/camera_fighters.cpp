/*
 * Each lookup goes from a fighter root to its assembly, on to the rig it has now and then to that
 * rig's body, giving null at the first link that is absent. Survival is read from a separate
 * component, so a root can be alive and still have no trunk.
 */
#include "match/camera_fighters.h"

#include "combat/volume_control_single.h"
#include "fighter/create_player_single.h"
#include "fighter/role_game.h"

namespace CameraFighters {

RoleGame* Rig(GameObject* root) {
  auto* assembly = root ? root->GetComponent<CreatePlayerSingle>() : nullptr;
  GameObject* rig = assembly ? assembly->GetGamePlayer() : nullptr;
  return rig ? rig->GetComponent<RoleGame>() : nullptr;
}

GameObject* Trunk(GameObject* root) {
  RoleGame* rig = Rig(root);
  return rig ? rig->body.Get() : nullptr;
}

bool Alive(GameObject* root) {
  auto* volume = root ? root->GetComponent<VolumeControlSingle>() : nullptr;
  return volume && volume->ifSurvival;
}

GameObject* NearestOpponent(GameObject* of, const std::vector<GameObject*>& living, float within) {
  GameObject* self = Trunk(of);
  if (!self) return nullptr;
  GameObject* nearest = nullptr;
  // Starting from the limit makes it exclusive: with 6, an opponent exactly 6 away is not taken.
  float best = within;
  for (GameObject* other : living) {
    GameObject* trunk = other != of ? Trunk(other) : nullptr;
    if (!trunk) continue;
    if (const float d = Math::Distance(trunk->transform()->position(), self->transform()->position()); d < best) {
      best = d;
      nearest = other;
    }
  }
  return nearest;
}

}  // namespace CameraFighters

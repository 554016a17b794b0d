/*
 * Looks up the fighter's trunk afresh each frame, so the tag follows a change of rig, and switches
 * the label on or off with it.
 */
#include "match/name_tag_follow.h"

#include "combat/volume_control_single.h"
#include "fighter/create_player_single.h"
#include "fighter/role_game.h"
#include "platform/render/text_mesh.h"

namespace {
// The trunk of a fighter root's chosen rig, if it has one yet.
GameObject* TrunkOf(GameObject* root) {
  auto* assembly = root ? root->GetComponent<CreatePlayerSingle>() : nullptr;
  GameObject* rig = assembly ? assembly->GetGamePlayer() : nullptr;
  auto* role = rig ? rig->GetComponent<RoleGame>() : nullptr;
  return role ? role->body.Get() : nullptr;
}
}  // namespace

void NameTagFollow::LateUpdate() {
  auto* label = GetComponent<TextMesh>();
  if (!label) return;
  GameObject* root = fighter.Get();
  auto* volume = root ? root->GetComponent<VolumeControlSingle>() : nullptr;
  GameObject* trunk = TrunkOf(root);
  const bool show = trunk && volume && volume->ifSurvival;
  // Only the label is switched, not its object, so LateUpdate keeps running and can show the tag
  // again.
  label->SetEnabled(show);
  if (show) transform()->SetPosition(trunk->transform()->position() + Vector3(0, height, 0));
}

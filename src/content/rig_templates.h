#pragma once
// The fighter rigs of the six kinds and the per-fighter controls with the designer's values.
#include <memory>
#include <vector>

#include "fighter/role_game.h"
#include "platform/anim/animation_curve.h"
#include "platform/scene.h"

class AnimatorController;
class AudioClip;

namespace Content {

// Physics layer of a living fighter's parts.
inline constexpr int kFighterLayer = 8;

// Builds one complete rig of a kind under parent (the fighter root): the physical rag doll and
// its animated pose copy. Returns the rig's root, which carries RoleGame and CopyRotationManager.
GameObject* BuildRig(RoleType kind, Transform* parent);
// The same as a template object, for Instantiate.
Prefab RigPrefab(RoleType kind);
// One rig of every kind under a fighter root, ordered by RoleType (index = kind).
std::vector<GameObject*> BuildRigsOfEveryKind(Transform* fighterRoot);

// Adds the per-fighter controls (locomotion, balance, jumping) to a fighter root, with the
// designer's values. The root's CreatePlayerSingle points them at the rig it picks.
void AddFighterControls(GameObject* root, bool player);

// The animated copy's state machine: "idle" and the strikes "left", "right", "side", "send".
std::shared_ptr<const AnimatorController> StrikeController();
// Torque factor over the normalised tilt (tilt / 180).
AnimationCurve UprightTorqueCurve();
// "声音\角色\脚步1"; null (logged) when the asset is missing.
std::shared_ptr<AudioClip> FootstepClip();

// Designer values of the fighter controls.
struct FighterTuning {
  float moveSpeed = 1.3f;
  float forceJumping = 16000;
  bool ifRigidbodyMove = false;
};
const FighterTuning& Tuning();

}  // namespace Content

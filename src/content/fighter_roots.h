#pragma once
// The fighter roots a stage places: one per fighter, tagged "Player", with the per-fighter
// controls, one rig per kind ordered by RoleType, and the assembly that picks one of them.
#include "fighter/role_game.h"
#include "platform/math.h"
#include "platform/scene.h"

class CreatePlayerSingle;
class GameObject;
class Scene;

namespace Content {
// player: the player's fighter (the stored kind, steered by the stick; the caller sets the
// MyJoystickPack's joystick); otherwise an AI fighter that draws its kind. Named "PlayerFighter"
// or "AIFighter": give each root its own name, the report counts by root name.
GameObject* SpawnFighterRoot(Scene& scene, bool player, Vector3 position);

// The same roots as templates for Instantiate.
Prefab FighterRootPrefab(bool player);

// Fills a fighter root (tagged "Player") with one rig of the kind, every control and, with `ai`,
// the AI and its sensing volumes, and assembles it at once (AssembleSingleRig). The sandboxes'
// fighters and the clones.
RoleGame* BuildSingleRigFighter(GameObject* root, RoleType kind, bool player, bool withSkill, bool ai = false);
// Adds the assembly to a root whose controls are in place, with rigRoot as its only candidate,
// and has it wire the controls (and the AI, if any) to that rig now instead of at start.
CreatePlayerSingle* AssembleSingleRig(GameObject* root, GameObject* rigRoot);

// The clone skill's copy on a stage: an AI fighter with only the rig of its kind and no skill,
// assembled as it is built (the skill adds its owner to its ignore list).
Prefab AIClonePrefab(RoleType kind);
// A clone that only stands and can be knocked down (the sandboxes').
Prefab ClonePrefab(RoleType kind);

// Sizes and places of a rig's three sensing volumes, in the trunk's frame (metres).
struct AIVolumeTuning {
  float traceRadius = 9;                         // the wide volume in which it looks for bodies
  Vector3 attackSize{0.9f, 1.1f, 0.7f};          // near volume in front of the chest
  Vector3 attackCentre{0, 0.35f, 0.55f};
  Vector3 jumpSize{0.5f, 0.35f, 0.35f};          // in front of the feet, clear of the floor
  float jumpHeightAboveFeet = 0.3f;
  float jumpAhead = 0.45f;
};
const AIVolumeTuning& AIVolumes();

// Adds the AITriggerObject and its three volumes to a rig (its root carries RoleGame).
void AddAIVolumes(GameObject* rigRoot);
}  // namespace Content

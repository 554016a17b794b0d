#pragma once
// The fighter roots a stage places: one per fighter, tagged "Player", with the per-fighter
// controls, one rig per kind ordered by RoleType, and the assembly that picks one of them.
#include "fighter/role_game.h"
#include "platform/math.h"
#include "platform/scene.h"

class GameObject;
class Scene;

namespace Content {
// player: the player's fighter (the stored kind, steered by the stick; the caller sets the
// MyJoystickPack's joystick); otherwise an AI fighter that draws its kind. Named "PlayerFighter"
// or "AIFighter": give each root its own name, the report counts by root name.
GameObject* SpawnFighterRoot(Scene& scene, bool player, Vector3 position);

// The same roots as templates for Instantiate.
Prefab FighterRootPrefab(bool player);

// The clone skill's copy: a small AI fighter with only the rig of its kind and no skill, its
// controls and sensors wired in advance (the skill adds its owner to its ignore list).
Prefab AIClonePrefab(RoleType kind);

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

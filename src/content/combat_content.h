#pragma once
// What combat adds to the fighters: armed hands, the knock-down and hit sounds, the skill of
// each kind with its objects, and the per-fighter combat controls with the designer's values.
#include "fighter/role_game.h"
#include "platform/scene.h"

namespace Content {

// Adds to a rig (its root carries RoleGame; its parent, if any, is the fighter root): an
// AttackStatus on each hand, a StartSound with the knock-down sound and a hit sound on the body,
// and, with `withSkill`, a SkillManager with the skill of the kind and that skill's objects.
// Chef throws, Doctor shoots needles, RecreationalYouth speeds up, Boxer strengthens, Ninja
// clones itself (into `clone`; when empty, a clone that stands: ClonePrefab), Armor raises a shield.
void AddCombatParts(GameObject* rigRoot, RoleType kind, bool withSkill = true, Prefab clone = {});

// Adds the attack, knock-down, health and skill controls to a fighter root. The root's
// CreatePlayerSingle points them at the rig it picks.
void AddCombatControls(GameObject* root, bool player);
// The rig's own reference to its fighter root's controls, which the assembly does not set: the
// speed-up effect's locomotion. Call once the root has its controls.
void BindRigToRoot(GameObject* root, GameObject* rigRoot);

// A needle: flies straight on by itself, tagged "Skill" and armed.
Prefab NeedlePrefab();

// Designer values of the combat controls.
struct CombatTuning {
  float downForce = 3;
  float diaupForce = 600;
  float sumVolume = 4;  // two knock-downs out of three are the end of a fighter
  float skillsTime = 1;
  float knockSoundDelay = 0.3f;
  float needleSpeed = 7;
};
const CombatTuning& Combat();

}  // namespace Content

/*
 * Builds complete fighters for the combat tests and gives short access to the parts and physics
 * values they check. MakeFighter has the content code assemble the fighter, then looks up its
 * controls once and returns them in a Fighter, so tests can call a control directly and read the
 * effect on the rig. The managers are made separately: without them a test triggers checks by
 * hand, with them the checks run as part of the frame.
 */
#pragma once
// Whole fighters as the content builds them (rig, locomotion, balance, jumping, combat
// controls), standing on a real floor in a real physics world.
#include "combat/attack_control_single.h"
#include "combat/attack_status.h"
#include "combat/down_control_single.h"
#include "combat/down_manager.h"
#include "combat/jumping_control_single.h"
#include "combat/skill_manager.h"
#include "combat/skills_control_single.h"
#include "combat/volume_control_single.h"
#include "content/combat_content.h"
#include "content/fighter_roots.h"
#include "content/rig_templates.h"
#include "fighter/balance_control_single.h"
#include "fighter/balance_manager.h"
#include "fighter/copy_rotation_manager.h"
#include "fighter/create_player_single.h"
#include "fighter/fighter_fixture.h"
#include "fighter/role_game.h"
#include "platform/anim/animator.h"
#include "platform/physics/configurable_joint.h"

class CombatTest : public FighterTest {
 protected:
  // Holds plain pointers to objects that belong to the scene. They are not valid after the scene
  // is reloaded, so a test that does so has to make its fighter again.
  struct Fighter {
    GameObject* root = nullptr;
    RoleGame* rig = nullptr;
    AttackControlSingle* attack = nullptr;
    DownControlSingle* down = nullptr;
    VolumeControlSingle* volume = nullptr;
    SkillsControlSingle* skills = nullptr;
    SkillManager* skillManager = nullptr;
    MobilityControlSingle* mobility = nullptr;
    BalanceControlSingle* balance = nullptr;
    JumpingControlSingle* jumping = nullptr;
    CreatePlayerSingle* assembly = nullptr;

    Rigidbody* BodyOf(const Ref<GameObject>& part) const { return part->GetComponent<Rigidbody>(); }
    AttackStatus* Mark(const Ref<GameObject>& hand) const { return hand->GetComponent<AttackStatus>(); }
  };

  // The balance and knock-down managers a stage has.
  static void Managers() {
    Make("BalanceManager")->AddComponent<BalanceManager>();
    Make("DownManager")->AddComponent<DownManager>();
  }

  static Fighter MakeFighter(const std::string& name, RoleType kind, const Vector3& at, float yaw = 0,
                             bool player = false, bool withSkill = true) {
    // Stays open until the function returns, so the whole fighter is built and looked up within
    // one scope.
    BuildScope scope;
    Fighter f;
    f.root = Make(name, at);
    f.root->transform()->SetRotation(Math::Euler(0, yaw, 0));
    f.rig = Content::BuildSingleRigFighter(f.root, kind, player, withSkill);
    GameObject* rigRoot = f.rig->gameObject();
    f.assembly = f.root->GetComponent<CreatePlayerSingle>();
    f.attack = f.root->GetComponent<AttackControlSingle>();
    f.down = f.root->GetComponent<DownControlSingle>();
    f.volume = f.root->GetComponent<VolumeControlSingle>();
    f.skills = f.root->GetComponent<SkillsControlSingle>();
    // This component is looked up on the rig's own object, while the other controls are found on
    // the fighter's root.
    f.skillManager = rigRoot->GetComponent<SkillManager>();
    f.mobility = f.root->GetComponent<MobilityControlSingle>();
    f.balance = f.root->GetComponent<BalanceControlSingle>();
    f.jumping = f.root->GetComponent<JumpingControlSingle>();
    return f;
  }

  static float Mass(const Ref<GameObject>& part) { return part->GetComponent<Rigidbody>()->mass; }
  // Reads the X drive of a ConfigurableJoint. Legs hang on hinge joints, so they need LegSpring
  // instead.
  static float Spring(const Ref<GameObject>& part) {
    return part->GetComponent<ConfigurableJoint>()->angularXDrive.positionSpring;
  }
  static float LegSpring(const Ref<GameObject>& leg) { return leg->GetComponent<HingeJoint>()->spring.spring; }
  // The result can be passed straight back in, as in ParentOf(ParentOf(hand)) for the upper arm
  // segment. The part must have a parent, as nothing here checks for null.
  static GameObject* ParentOf(const Ref<GameObject>& part) { return part->transform()->parent()->gameObject(); }
};

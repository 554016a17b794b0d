#pragma once
#include "platform/component.h"

class Animator;
class CopyRotationManager;
class RoleGame;

// Strikes: plays a "left" or "right" swing on the animated copy and, for the swing's length,
// lets the physical arms follow it with stiff drives and heavy segments. An attack press also
// arms both hands until the release.
class AttackControlSingle : public Component {
 public:
  Ref<Animator> animator;  // set by assembly; the swing reads the rig's own controller
  Ref<RoleGame> roleGame;
  bool ifAttack = false;  // set at start
  bool ifAttackStatus = false;
  bool ifPlayer = false;  // picks the chest drive during a swing

  bool IfCut() const { return ifCut; }
  void SetIfCut(bool v) { ifCut = v; }
  bool AllCut() const { return allCut; }
  void SetAllCut(bool v) { allCut = v; }
  bool IfJointAttack() const { return ifJointAttack; }

  void Start() override;
  bool WantsUpdate() const override { return false; }

  // true: attack pressed (a swing if one may start, and both hands armed); false: released.
  void Attack(bool ifAtt);
  // A swing of t seconds without choosing a side or setting a trigger (the skills use it).
  void JointAttack(Animator* controller, float t);

 private:
  void JointAttack();
  void SetAttackStatus(bool b);
  void SetObjects();
  void SetJoint();
  Routine OnTimeJoint(Ref<CopyRotationManager> follower, Ref<Animator> controller, float t);
  Routine OnJointAttack();

  bool ifCut = false;
  bool allCut = false;
  bool ifRigidbody = false;
  bool ifJointAttack = false;  // set at start
};

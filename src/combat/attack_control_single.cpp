/*
 * Turns an attack press into a short physical swing and back again. A press picks a side and fires
 * its trigger, then the timed overload closes the ifJointAttack gate, starts the follower, and
 * makes parts heavy and joints stiff. Two coroutines undo this: one restores the body when the
 * swing ends, the other reopens the gate after a cooldown.
 */
#include "combat/attack_control_single.h"

#include "combat/attack_status.h"
#include "fighter/copy_rotation_manager.h"
#include "fighter/role_game.h"
#include "platform/anim/animator.h"
#include "platform/telemetry.h"

namespace {
constexpr float kSwingSeconds = 0.9f;
constexpr float kCoolSeconds = 0.3f;
constexpr float kSwingDrag = 0.3f;
constexpr float kHeavyForeArm = 8;
constexpr float kHeavyUpperArm = 10;
constexpr float kHeavyChest = 20;
constexpr float kArmSpring = 100000;

void Heavy(const Ref<GameObject>& part, float mass) {
  RoleGame::SetRigidbody(part.Get(), mass, kSwingDrag, kSwingDrag);
}

void Stiff(const Ref<GameObject>& part, float spring) {
  if (part) RoleGame::SetJointXYZDrive(part.Get(), spring, 0, RoleGame::_maxDriveForce);
}
}  // namespace

void AttackControlSingle::Start() {
  ifAttack = true;
  ifRigidbody = true;
  ifJointAttack = true;
}

void AttackControlSingle::Attack(bool ifAtt) {
  // A release is dropped here too, so a caller that wants the hands disarmed must send it before
  // clearing ifAttack.
  if (!ifAttack) return;
  try {
    if (ifAtt) JointAttack();
    // The hands are armed even when the gate refused a new swing, so a press during the cooldown
    // still marks them.
    SetAttackStatus(ifAtt);
  } catch (...) {
    // A press that cannot be carried out is simply lost.
  }
}

void AttackControlSingle::JointAttack() {
  // Leaving before ifCut flips keeps the sides alternating: a press in mid-swing does not use up a
  // side.
  if (!ifJointAttack) return;
  Animator* controller = roleGame ? roleGame->animator.Get() : nullptr;
  if (controller) {
    if (ifCut) {
      ifCut = false;
      controller->SetTrigger("left");
    } else {
      ifCut = true;
      controller->SetTrigger("right");
    }
  }
  JointAttack(controller, kSwingSeconds);
}

void AttackControlSingle::JointAttack(Animator* controller, float t) {
  if (!ifJointAttack || !roleGame) return;
  auto* follower = roleGame->GetComponent<CopyRotationManager>();
  if (!follower) return;
  // The gate closes only once a follower is found, because the coroutine started below is what
  // leads to its reopening. With a 0.9 s swing and the 0.3 s cooldown, button swings start at
  // least 1.2 s apart.
  ifJointAttack = false;
  follower->ifStart = true;
  Telemetry::Count(gameObject(), "swings");
  StartCoroutine(OnTimeJoint(follower, controller, t));
  SetObjects();
  SetJoint();
}

void AttackControlSingle::SetAttackStatus(bool b) {
  if (!roleGame) return;
  for (const Ref<GameObject>& hand : {roleGame->lefthand, roleGame->righthand})
    if (hand)
      if (auto* status = hand->GetComponent<AttackStatus>()) status->ifAttackStatus = b;
}

void AttackControlSingle::SetObjects() {
  RoleGame* r = roleGame.Get();
  if (!r) return;
  Heavy(r->chest, kHeavyChest);
  // The "right" swing throws the left arm across, the "left" swing the right arm.
  const bool left = allCut || ifCut;
  const bool right = allCut || !ifCut;
  if (left) {
    Heavy(r->leftForeArm, kHeavyForeArm);
    Heavy(r->leftArm, kHeavyUpperArm);
  }
  if (right) {
    Heavy(r->rightForeArm, kHeavyForeArm);
    Heavy(r->rightArm, kHeavyUpperArm);
  }
}

// Unlike the weights, the stiff drive goes to both arms whichever side swings.
void AttackControlSingle::SetJoint() {
  RoleGame* r = roleGame.Get();
  if (!r) return;
  Stiff(r->chest, ifPlayer ? 100.f : 300.f);
  for (const Ref<GameObject>& arm : {r->leftForeArm, r->leftArm, r->rightForeArm, r->rightArm}) Stiff(arm, kArmSpring);
}

Routine AttackControlSingle::OnTimeJoint(Ref<CopyRotationManager> follower, Ref<Animator> controller, float t) {
  co_await WaitForSeconds{t};
  // Started before the roleGame check, so the gate reopens even if the body is gone by now.
  StartCoroutine(OnJointAttack());
  if (follower) follower->ifStart = false;
  if (controller) controller->SetTrigger("idle");
  RoleGame* r = roleGame.Get();
  if (!r) co_return;
  const Quaternion zero(0, 0, 0, 0);
  for (const Ref<GameObject>& part : {r->chest, r->leftForeArm, r->leftArm, r->rightForeArm, r->rightArm})
    RoleGame::SetJointTargetRotation(part.Get(), zero);
  r->ResetJointXYZDrive();
  r->ResetRigidbody();
}

Routine AttackControlSingle::OnJointAttack() {
  co_await WaitForSeconds{kCoolSeconds};
  ifJointAttack = true;
}

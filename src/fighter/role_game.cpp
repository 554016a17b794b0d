/*
 * Sets up a rag doll from the parts the rig names: masses, joint limits, springs and rest targets.
 * The arm segments are not given directly but found by climbing from the hands, so that happens
 * before any tuning. The static setters skip a part that is null or lacks the needed component,
 * which lets one set-up run serve incomplete rigs.
 */
#include "fighter/role_game.h"

#include "platform/debug.h"
#include "platform/physics/configurable_joint.h"
#include "platform/physics/hinge_joint.h"
#include "platform/physics/rigidbody.h"

namespace {
using Motion = ConfigurableJointMotion;

// Null for a null object as well as for one without a parent, so calls can be chained up the
// hierarchy without checks between them.
GameObject* ParentOf(GameObject* go) {
  if (!go) return nullptr;
  Transform* p = go->transform()->parent();
  return p ? p->gameObject() : nullptr;
}

SoftJointLimit Limit(float degrees) {
  SoftJointLimit l;
  l.limit = degrees;
  l.bounciness = 0;
  l.contactDistance = 0;
  return l;
}
}  // namespace

const char* RoleTypeTitle(int kind) {
  static const char* const titles[kRoleTypeCount] = {"厨师", "医生", "街头少年", "拳击手", "忍者", "铁甲"};
  // The range check comes first because kind may be any integer, including -1; titles must stay in
  // the order of RoleType.
  return kind >= 0 && kind < kRoleTypeCount ? titles[kind] : "";
}

const char* RoleTypeName(RoleType type) {
  switch (type) {
    case RoleType::Chef: return "Chef";
    case RoleType::Doctor: return "Doctor";
    case RoleType::RecreationalYouth: return "RecreationalYouth";
    case RoleType::Boxer: return "Boxer";
    case RoleType::Ninja: return "Ninja";
    case RoleType::Armor: return "Armor";
  }
  // Reached only by a value cast from outside the enumeration.
  return "";
}

// Relies on the hierarchy upper arm > forearm > hand. With no hand, or a hand without a parent,
// that side keeps the segments it had; a forearm without a parent sets the upper arm to null.
void RoleGame::FindArms() {
  if (GameObject* fore = ParentOf(lefthand.Get())) {
    leftForeArm = fore;
    leftArm = ParentOf(fore);
  }
  if (GameObject* fore = ParentOf(righthand.Get())) {
    rightForeArm = fore;
    rightArm = ParentOf(fore);
  }
}

void RoleGame::Start() {
  FindArms();
  roleParts = std::vector<Ref<GameObject>>(7);
  InitializeRoleGame();
  GetGameObjectLists();
}

// Finds the arms itself, so it can be called without Start having run. It overwrites masses,
// limits, drives and targets, so values tuned on a rig beforehand are lost.
void RoleGame::InitializeRoleGame() {
  FindArms();
  ResetRigidbody();
  const AngularXYZMotion allLimited(Motion::Limited, Motion::Limited, Motion::Limited);
  if (head) SetJointLimit(head.Get(), allLimited, Vector3(1, 0, 0), -130, 90, 100, 90);
  // The forearm's z axis is locked, so the 10 degrees passed for z below do not open it; bending
  // runs from -60 to 100 degrees about x, with 120 about y.
  const AngularXYZMotion foreArm(Motion::Limited, Motion::Limited, Motion::Locked);
  SetJointLimit(leftForeArm.Get(), foreArm, Vector3(1, 0, 0), -60, 100, 120, 10);
  SetJointLimit(rightForeArm.Get(), foreArm, Vector3(1, 0, 0), -60, 100, 120, 10);
  // The two upper arms share the same numbers but use opposite z axes, so that -40 to 120 degrees
  // is mirrored between left and right.
  SetJointLimit(leftArm.Get(), allLimited, Vector3(0, 0, 1), -40, 120, 150, 110);
  SetJointLimit(rightArm.Get(), allLimited, Vector3(0, 0, -1), -40, 120, 150, 110);
  ResetJointXYZDrive();
  const Quaternion zero(0, 0, 0, 0);  // the rig's reset value: the pose at set-up
  for (const Ref<GameObject>& part : GetGameObjectLists()) SetJointTargetRotation(part.Get(), zero);
  // The four arm segments are not in the parts list, so they need their own pass.
  for (GameObject* arm : {leftForeArm.Get(), rightForeArm.Get(), leftArm.Get(), rightArm.Get()})
    SetJointTargetRotation(arm, zero);
}

void RoleGame::ResetRigidbody() {
  SetRigidbody(head.Get(), 5, 0, 0.1f);
  SetRigidbody(chest.Get(), 5, 0.3f, 0.3f);
  SetRigidbody(body.Get(), 60, 2, 0.3f);
  SetRigidbody(leftLeg.Get(), 5, 0.3f, 0.3f);
  SetRigidbody(rightLeg.Get(), 5, 0.3f, 0.3f);
  SetRigidbody(lefthand.Get(), 2, 0.3f, 0.3f);
  SetRigidbody(righthand.Get(), 2, 0.3f, 0.3f);
  for (GameObject* arm : {leftForeArm.Get(), rightForeArm.Get(), leftArm.Get(), rightArm.Get()})
    SetRigidbody(arm, 1, 0.3f, 0.3f);
}

// The springs set how firmly each part holds its target rotation: 100 for chest and hands, 40 for
// the head, only 3 to 5 along the arms, and none for the body. The legs hang on hinges and get a
// hinge spring instead.
void RoleGame::ResetJointXYZDrive() {
  SetJointXYZDrive(head.Get(), 40, 0, _maxDriveForce);
  SetJointXYZDrive(chest.Get(), 100, 0, _maxDriveForce);
  SetJointXYZDrive(body.Get(), 0, 0, _maxDriveForce);
  SetJointXYZDrive(lefthand.Get(), 100, 0, _maxDriveForce);
  SetJointXYZDrive(righthand.Get(), 100, 0, _maxDriveForce);
  SetJointXYZDrive(leftForeArm.Get(), 5, 0, _maxDriveForce);
  SetJointXYZDrive(rightForeArm.Get(), 5, 0, _maxDriveForce);
  SetJointXYZDrive(leftArm.Get(), 3, 0, _maxDriveForce);
  SetJointXYZDrive(rightArm.Get(), 3, 0, _maxDriveForce);
  SetHingeJointDrive(leftLeg.Get(), _legHingeJointForce, 0, 0);
  SetHingeJointDrive(rightLeg.Get(), _legHingeJointForce, 0, 0);
}

// Refills the list from the named fields on each call, so a part reassigned since then is picked
// up. The same member vector is returned by reference, and edits to it are overwritten by the next
// call. Slots of missing parts stay in place as null, keeping the indices fixed.
std::vector<Ref<GameObject>>& RoleGame::GetGameObjectLists() {
  if (roleParts.size() <= 6) roleParts = std::vector<Ref<GameObject>>(7);
  roleParts[0] = head;
  roleParts[1] = chest;
  roleParts[2] = body;
  roleParts[3] = leftLeg;
  roleParts[4] = rightLeg;
  roleParts[5] = lefthand;
  roleParts[6] = righthand;
  return roleParts;
}

void RoleGame::SetJointLimit(GameObject* hand, const AngularXYZMotion& axyz, const Vector3& vector3, float lx,
                             float hx, float y, float z) {
  if (!hand) return;
  auto* joint = hand->GetComponent<ConfigurableJoint>();
  if (!joint) return;
  joint->angularXMotion = axyz.angularXMotion;
  joint->angularYMotion = axyz.angularYMotion;
  joint->angularZMotion = axyz.angularZMotion;
  joint->axis = vector3;
  joint->lowAngularXLimit = Limit(lx);
  joint->highAngularXLimit = Limit(hx);
  joint->angularYLimit = Limit(y);
  joint->angularZLimit = Limit(z);
}

// Reapplies the arm limits starting from a hand; true selects the axis used for the left upper
// arm, false the right. Unlike the full set-up it leaves the upper arm's motion modes as they are,
// so an axis that is free there stays free.
void RoleGame::SetJointLimitHand(GameObject* hand, bool ifLeRi) {
  GameObject* fore = ParentOf(hand);
  if (fore && fore->GetComponent<ConfigurableJoint>())
    SetJointLimit(fore, AngularXYZMotion(Motion::Limited, Motion::Limited, Motion::Locked), Vector3(1, 0, 0), -60,
                  100, 120, 10);
  GameObject* upper = ParentOf(fore);
  if (!upper) return;
  auto* joint = upper->GetComponent<ConfigurableJoint>();
  if (!joint) return;
  joint->axis = ifLeRi ? Vector3(0, 0, 1) : Vector3(0, 0, -1);
  joint->lowAngularXLimit = Limit(-40);
  joint->highAngularXLimit = Limit(120);
  joint->angularYLimit = Limit(150);
  joint->angularZLimit = Limit(110);
}

// Changes the layer of the eleven named parts only; their other children keep theirs, and layerInt
// is not updated.
void RoleGame::SetRoleLayer(int v) {
  for (const Ref<GameObject>* part : {&body, &head, &chest, &lefthand, &righthand, &leftForeArm, &rightForeArm,
                                      &leftArm, &rightArm, &leftLeg, &rightLeg})
    if (GameObject* go = part->Get()) go->SetLayer(v);
}

void RoleGame::SetRigidbody(GameObject* part, float mass, float drag, float angularDrag) {
  if (!part) return;
  auto* rb = part->GetComponent<Rigidbody>();
  if (!rb) return;
  rb->mass = mass;
  rb->drag = drag;
  rb->angularDrag = angularDrag;
}

void RoleGame::SetHingeJointDrive(GameObject* part, float springF, float damperF, float targetP) {
  if (!part) return;
  auto* hinge = part->GetComponent<HingeJoint>();
  if (!hinge) return;
  // The spring is copied, changed and written back whole, so any other fields it has keep their
  // values.
  JointSpring s = hinge->spring;
  s.spring = springF;
  s.damper = damperF;
  s.targetPosition = targetP;
  hinge->spring = s;
}

void RoleGame::SetJointTargetRotation(GameObject* part, const Quaternion& rotation) {
  if (!part) return;
  auto* joint = part->GetComponent<ConfigurableJoint>();
  if (!joint) return;
  joint->targetRotation = rotation;
}

// A null part is logged, while a part without a configurable joint is passed over silently. The
// same drive goes to the x axis and to the combined yz axes.
void RoleGame::SetJointXYZDrive(GameObject* part, float positionS, float positionD, float maxForce) {
  if (!part) {
    // A rig with a part missing: say so instead of failing further down the set-up.
    Debug::Log("RoleGame.SetJointXYZDrive: no part given");
    return;
  }
  auto* joint = part->GetComponent<ConfigurableJoint>();
  if (!joint) return;
  JointDrive drive;
  drive.positionSpring = positionS;
  drive.positionDamper = positionD;
  drive.maximumForce = maxForce;
  joint->angularXDrive = drive;
  joint->angularYZDrive = drive;
}

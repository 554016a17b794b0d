/*
 * Each physics step copies the followed object's world angles, leaving this object untouched while
 * the followed one is missing or inactive. JointRotation is a separate route that writes a joint
 * target instead.
 */
#include "fighter/copy_rotation.h"

#include "platform/physics/configurable_joint.h"

void CopyRotation::Start() {
  // Plain subtraction per axis, without wrapping: own 350 and followed 10 store 340, and adding 10
  // back gives 350.
  if (followObject) vector3 = transform()->eulerAngles() - followObject->transform()->eulerAngles();
}

void CopyRotation::FixedUpdate() { CopyOnce(); }

void CopyRotation::CopyOnce() {
  GameObject* followed = followObject.Get();
  if (!followed || !followed->activeInHierarchy()) return;
  Vector3 wanted = followed->transform()->eulerAngles();
  // Re-measuring the offset each step and adding it back would cancel the copy; follow with the
  // offset from start instead.
  if (ifFollow) wanted += vector3;
  const Vector3 own = transform()->eulerAngles();
  transform()->SetEulerAngles(Vector3(ifX ? own.x : wanted.x, ifY ? own.y : wanted.y, ifZ ? own.z : wanted.z));
}

void CopyRotation::JointRotation() {
  auto* joint = GetComponent<ConfigurableJoint>();
  if (!joint || !followObject) return;
  const Quaternion r = followObject->transform()->rotation();
  joint->targetRotation = ifInverse ? Math::Inverse(r) : r;
}

// Never ends by itself; each pass repeats the same copy as FixedUpdate.
Routine CopyRotation::OnTimeCopyRotation() {
  for (;;) {
    co_await WaitForSeconds{0.001f};
    CopyOnce();
  }
}

/*
 * Turns the trunk's lean into two corrections: TorqueBalance pushes it back towards world up, and
 * IfBalance asks the jump control for a lift once the lean passes a limit. Both are called from
 * outside, do nothing while ifBalance is off, and IfBalance needs the jump control that Start
 * looks up.
 */
#include "fighter/balance_control_single.h"

#include "combat/jumping_control_single.h"
#include "platform/physics/rigidbody.h"

void BalanceControlSingle::Start() {
  ifBalance = true;
  errorBalance = 1;
  target1 = 0;
  target2 = 0;
  ifBalanceXYZ = 1;
  jumpingControl = GetComponent<JumpingControlSingle>();
}

float BalanceControlSingle::TrunkTilt() const {
  const GameObject* trunk = game.Get();
  return trunk ? Math::Angle(trunk->transform()->up(), Math::Up()) : 0.f;
}

void BalanceControlSingle::TorqueBalance() {
  if (!ifBalance || !game) return;
  auto* rb = game->GetComponent<Rigidbody>();
  if (!rb) return;
  const Vector3 up = game->transform()->up();
  const float tilt = Math::Angle(up, Math::Up());
  const float factor = uprightTorqueFunction.Evaluate(tilt / 180.f);
  // The vector part of the shortest arc: the axis scaled by sin(tilt / 2); zero when upright.
  const Quaternion arc = Math::Normalized(Math::FromToRotation(up, Math::Up()));
  // At a tilt of 60 degrees the curve is read at 0.333 and this vector has length 0.5, giving a
  // torque of 5e8 times the factor.
  const Vector3 torque(arc.x, arc.y, arc.z);
  rb->AddTorque(torque * 1e9f * factor, ForceMode::Force);
}

void BalanceControlSingle::IfBalance() {
  if (!ifBalance || !jumpingControl) return;
  const float tilt = TrunkTilt();
  const float threshold = ifPlayer ? 20.f : 30.f;
  if (tilt > threshold) jumpingControl->Jumping(ifPlayer ? 1250.f : 1200.f);
}

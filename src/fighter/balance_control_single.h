#pragma once
#include "platform/anim/animation_curve.h"
#include "platform/component.h"

class JumpingControlSingle;

// Keeps the trunk upright: a torque back to the vertical shaped by a curve of the tilt, and a push
// from the jump control when the trunk leans too far.
class BalanceControlSingle : public Component {
 public:
  Ref<GameObject> game;  // the rig's trunk
  float forceBalance = 2000;
  float errorBalance = 1;
  float target1 = 0;
  float target2 = 0;
  float ifBalanceXYZ = 1;
  bool ifBalance = true;
  AnimationCurve uprightTorqueFunction;  // torque factor over tilt / 180
  bool ifPlayer = false;
  Ref<JumpingControlSingle> jumpingControl;

  void Start() override;
  bool WantsUpdate() const override { return false; }

  void TorqueBalance();
  void IfBalance();

  // The trunk's tilt from world up, degrees (0 without a trunk).
  float TrunkTilt() const;
};

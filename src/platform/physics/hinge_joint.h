#pragma once
#include "platform/physics/joint_base.h"

// Spring of a hinge: pulls the hinge angle towards targetPosition (degrees).
struct JointSpring {
  float spring = 0;
  float damper = 0;
  float targetPosition = 0;
};

// Range of a hinge angle, degrees.
struct JointLimits {
  float min = 0;
  float max = 0;
  float bounciness = 0;  // kept for designers; limits do not bounce
};

// One rotation axis (axis, through anchor); everything else is held.
// The angle is this body's rotation relative to the connected body about axis since the joint
// was connected, in degrees (-180..180), positive in the sense of Math::AngleAxis(+a, axis).
class HingeJoint : public JointBase {
 public:
  bool useSpring = false;
  JointSpring spring;
  bool useLimits = false;
  JointLimits limits;

  float angle() const;     // degrees; 0 while not connected
  float velocity() const;  // degrees per second about the axis

 protected:
  Vector3 FrameSecondaryAxis() const override;
  void FillSettings(JointSolveSettings& s) const override;
};

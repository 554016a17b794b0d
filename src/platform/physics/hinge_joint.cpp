/*
 * Expresses a hinge as settings for the shared joint constraint: only the twist about the frame's
 * X axis can move, and the spring is a drive on it. Angle and velocity are read back from the live
 * constraint, and both are 0 while there is none.
 */
#include "platform/physics/hinge_joint.h"

#include <algorithm>
#include <cmath>

#include "joint_constraint.h"

namespace {
float Degrees(float rad) { return rad * Math::kRad2Deg; }
btScalar Radians(float deg) { return static_cast<btScalar>(deg * Math::kDeg2Rad); }
bool Finite(float v) { return std::isfinite(v); }
}  // namespace

Vector3 HingeJoint::FrameSecondaryAxis() const {
  // Any perpendicular: the hinge angle is measured from the rest pose.
  return std::abs(Math::Normalize(axis).y) < 0.9f ? Vector3(0, 1, 0) : Vector3(0, 0, 1);
}

void HingeJoint::FillSettings(JointSolveSettings& s) const {
  for (auto& m : s.linear) m = JointAxisMotion::Locked;
  s.angular[0] = useLimits ? JointAxisMotion::Limited : JointAxisMotion::Free;
  s.angular[1] = s.angular[2] = JointAxisMotion::Locked;
  // A limit that is not finite opens its side to the full half turn.
  float lo = Finite(limits.min) ? std::clamp(limits.min, -180.f, 180.f) : -180.f;
  float hi = Finite(limits.max) ? std::clamp(limits.max, -180.f, 180.f) : 180.f;
  if (lo > hi) std::swap(lo, hi);
  s.lowTwist = Radians(lo);
  s.highTwist = Radians(hi);
  // The constraint keeps its settings between steps, so the drive is cleared first; otherwise a
  // spring switched off would go on pulling.
  s.drive[0] = JointRowDrive{};
  s.target = btQuaternion::getIdentity();
  if (useSpring && Finite(spring.spring) && Finite(spring.damper)) {
    s.drive[0].spring = std::max(0.f, spring.spring);
    s.drive[0].damper = std::max(0.f, spring.damper);
    s.drive[0].maxForce = SIMD_INFINITY;
    const float target = Finite(spring.targetPosition) ? spring.targetPosition : 0.f;
    // A quaternion holds half the angle: a target of 90 degrees gives sine and cosine of 45, about
    // 0.707 each.
    const btScalar half = Radians(target) * btScalar(0.5);
    s.target = btQuaternion(btSin(half), 0, 0, btCos(half));
  }
}

float HingeJoint::angle() const {
  Quaternion q;
  if (!RelativeJointRotation(q)) return 0;
  return Degrees(static_cast<float>(JointConstraint::TwistAngle(btQuaternion(q.x, q.y, q.z, q.w))));
}

float HingeJoint::velocity() const {
  // The projection onto the hinge axis drops any relative spin about other axes.
  return Degrees(glm::dot(RelativeAngularVelocity(), WorldTwistAxis()));
}

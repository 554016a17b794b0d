/*
 * Translates the joint's public fields into solver settings: motions, limits in radians, drives
 * and a target rotation. JointBase calls FillSettings when it builds the constraint and again
 * before each physics step while connected, so changed limits and drives take effect without a
 * rebuild.
 */
#include "platform/physics/configurable_joint.h"

#include <algorithm>
#include <cmath>

#include "joint_constraint.h"

namespace {
btScalar Radians(float deg) { return static_cast<btScalar>(deg * Math::kDeg2Rad); }

JointAxisMotion ToAxis(ConfigurableJointMotion m) {
  switch (m) {
    case ConfigurableJointMotion::Locked: return JointAxisMotion::Locked;
    case ConfigurableJointMotion::Limited: return JointAxisMotion::Limited;
    default: return JointAxisMotion::Free;
  }
}

// Infinity takes the fallback just as NaN does, not the nearer bound: an infinite linear limit
// becomes 0, not 1e6.
float Clean(float v, float lo, float hi, float fallback) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

JointRowDrive ToRow(const JointDrive& d) {
  JointRowDrive r;
  r.spring = Clean(d.positionSpring, 0.f, 1e30f, 0.f);
  r.damper = Clean(d.positionDamper, 0.f, 1e30f, 0.f);
  // NaN and negative caps switch the drive off; anything huge is unlimited.
  r.maxForce = std::isnan(d.maximumForce) ? 0 : std::max(0.f, d.maximumForce);
  return r;
}
}  // namespace

void ConfigurableJoint::FillSettings(JointSolveSettings& s) const {
  s.linear[0] = ToAxis(xMotion);
  s.linear[1] = ToAxis(yMotion);
  s.linear[2] = ToAxis(zMotion);
  s.angular[0] = ToAxis(angularXMotion);
  s.angular[1] = ToAxis(angularYMotion);
  s.angular[2] = ToAxis(angularZMotion);
  s.linearLimit = Clean(linearLimit.limit, 0.f, 1e6f, 0.f);
  float lo = Clean(lowAngularXLimit.limit, -177.f, 177.f, 0.f);
  float hi = Clean(highAngularXLimit.limit, -177.f, 177.f, 0.f);
  // Limits entered the wrong way round still form a range: 30 and -10 become -10 to 30.
  if (lo > hi) std::swap(lo, hi);
  s.lowTwist = Radians(lo);
  s.highTwist = Radians(hi);
  // Swing limits are symmetric, so the sign is dropped and -40 means 40 degrees either way.
  s.swingLimitY = Radians(Clean(std::abs(angularYLimit.limit), 0.f, 177.f, 0.f));
  s.swingLimitZ = Radians(Clean(std::abs(angularZLimit.limit), 0.f, 177.f, 0.f));
  // Slerp gives all three axes the same drive and ignores the two XYAndZ drives.
  if (rotationDriveMode == RotationDriveMode::Slerp) {
    s.drive[0] = s.drive[1] = s.drive[2] = ToRow(slerpDrive);
  } else {
    s.drive[0] = ToRow(angularXDrive);
    s.drive[1] = s.drive[2] = ToRow(angularYZDrive);
  }
  // The drives aim at the inverse of targetRotation; a zero (or broken) quaternion is the rest pose.
  Quaternion t = Math::Normalized(targetRotation);
  if (!std::isfinite(t.w) || !std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z))
    t = Math::Identity();
  // Negating the vector part inverts a unit quaternion: a targetRotation of 30 degrees about X
  // drives the body to -30.
  s.target = btQuaternion(-t.x, -t.y, -t.z, t.w);
}

Quaternion ConfigurableJoint::currentJointRotation() const {
  Quaternion q;
  // Without a constraint there is no rest pose to measure from, so the result is the identity.
  return RelativeJointRotation(q) ? q : Math::Identity();
}

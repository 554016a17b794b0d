#pragma once
#include "platform/physics/joint_base.h"

// A limit on one angular (or the linear) degree of freedom; degrees for angles, metres for the
// linear limit. Bounciness and contact distance are kept for designers; limits do not bounce.
struct SoftJointLimit {
  float limit = 0;
  float bounciness = 0;
  float contactDistance = 0;
};

// An implicit spring-damper drive. maximumForce caps the drive's torque.
struct JointDrive {
  float positionSpring = 0;
  float positionDamper = 0;
  float maximumForce = std::numeric_limits<float>::max();
};

enum class RotationDriveMode { XYAndZ, Slerp };

// The six-axis joint. Its frame: X = axis, Y = secondaryAxis made perpendicular to X,
// Z = X x Y; in this object's space, or in the world when configuredInWorldSpace.
//
// Angles: the X angle (twist) and the Y and Z swing angles are this body's rotation relative to
// the connected body, measured in the joint frame from the rest pose (the pose at connection),
// positive in the sense of Math::AngleAxis. Swing limits on Y and Z together form an elliptic
// cone.
//
// targetRotation is expressed in the joint frame relative to the rest pose: the drives turn the
// body until its rotation relative to the rest pose, in the joint frame, is the inverse of
// targetRotation. The identity (and the all-zero quaternion, which reads as the identity) asks
// for the rest pose. In XYAndZ mode angularXDrive acts about X and angularYZDrive about Y and Z;
// in Slerp mode slerpDrive acts about all three.
class ConfigurableJoint : public JointBase {
 public:
  Vector3 secondaryAxis{0, 1, 0};

  ConfigurableJointMotion xMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion yMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion zMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularXMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularYMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularZMotion = ConfigurableJointMotion::Free;

  SoftJointLimit linearLimit;        // distance along each limited linear axis
  SoftJointLimit lowAngularXLimit;   // degrees, -177..177
  SoftJointLimit highAngularXLimit;  // degrees, -177..177
  SoftJointLimit angularYLimit;      // degrees, 0..177, either way
  SoftJointLimit angularZLimit;      // degrees, 0..177, either way

  RotationDriveMode rotationDriveMode = RotationDriveMode::XYAndZ;
  JointDrive angularXDrive;
  JointDrive angularYZDrive;
  JointDrive slerpDrive;
  Quaternion targetRotation{1, 0, 0, 0};

  bool configuredInWorldSpace = false;

  // This body's rotation relative to its rest pose, in the joint frame (identity at rest).
  Quaternion currentJointRotation() const;

 protected:
  Vector3 FrameSecondaryAxis() const override { return secondaryAxis; }
  bool FrameInWorldSpace() const override { return configuredInWorldSpace; }
  void FillSettings(JointSolveSettings& s) const override;
};

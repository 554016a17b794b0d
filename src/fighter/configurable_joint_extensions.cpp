/*
 * Converts a wanted rotation into the target rotation of a six-axis joint, which is expressed in
 * the joint's own axes and relative to the start pose. The two public setters check the joint and
 * the space it was configured in, then share one internal conversion. SetupAsCharacterJoint is
 * independent of them and prepares the joint to be driven by a single slerp drive.
 */
#include "fighter/configurable_joint_extensions.h"

#include "platform/debug.h"
#include "platform/physics/configurable_joint.h"

void ConfigurableJointExtensions::SetTargetRotationLocal(ConfigurableJoint* joint,
                                                         const Quaternion& targetLocalRotation,
                                                         const Quaternion& startLocalRotation) {
  if (!joint) {
    Debug::Log("SetTargetRotationLocal: no joint");
    return;
  }
  // A joint configured in the other space is only reported; the conversion below still runs.
  if (joint->configuredInWorldSpace)
    Debug::Log(
        "SetTargetRotationLocal不应该用于在世界空间中配置的关节。 对于世界空间关节，使用SetTargetRotation。  ");
  SetTargetRotationInternal(joint, targetLocalRotation, startLocalRotation, Space::Self);
}

void ConfigurableJointExtensions::SetTargetRotation(ConfigurableJoint* joint, const Quaternion& targetWorldRotation,
                                                    const Quaternion& startWorldRotation) {
  if (!joint) {
    Debug::Log("SetTargetRotation: no joint");
    return;
  }
  if (!joint->configuredInWorldSpace)
    Debug::Log("SetTargetRotation必须与在世界空间配置的关节一起使用。 对于本地空间节点，使用SetTargetRotationLocal。");
  SetTargetRotationInternal(joint, targetWorldRotation, startWorldRotation, Space::World);
}

void ConfigurableJointExtensions::SetTargetRotationInternal(ConfigurableJoint* joint, const Quaternion& target,
                                                            const Quaternion& start, Space space) {
  if (!joint) return;
  // The joint frame is rebuilt from its two axes, which must not be parallel or the cross product
  // is zero. With axis (1,0,0) and secondary axis (0,1,0), forward is (0,0,1), up is (0,1,0) and w
  // is the identity.
  const Vector3 right = joint->axis;
  const Vector3 forward = Math::Normalize(glm::cross(joint->axis, joint->secondaryAxis));
  const Vector3 up = Math::Normalize(glm::cross(forward, right));
  const Quaternion w = Math::LookRotation(forward, up);
  const Quaternion wInv = Math::Inverse(w);
  const Quaternion t = Math::Normalized(target);
  const Quaternion s = Math::Normalized(start);
  // The joint wants the turn from target back to start, so equal rotations give the identity. With
  // w and start the identity, a target of 30 degrees about X becomes -30 degrees about X. The
  // factor order differs between local and world space because quaternion products do not commute.
  Quaternion r = space == Space::Self ? wInv * (Math::Inverse(t) * s) * w : wInv * (s * Math::Inverse(t)) * w;
  joint->targetRotation = Math::Normalized(r);
}

void ConfigurableJointExtensions::SetupAsCharacterJoint(ConfigurableJoint* joint) {
  if (!joint) {
    Debug::Log("SetupAsCharacterJoint: no joint");
    return;
  }
  joint->xMotion = ConfigurableJointMotion::Locked;
  joint->yMotion = ConfigurableJointMotion::Locked;
  joint->zMotion = ConfigurableJointMotion::Locked;
  joint->angularXMotion = ConfigurableJointMotion::Limited;
  joint->angularYMotion = ConfigurableJointMotion::Limited;
  joint->angularZMotion = ConfigurableJointMotion::Limited;
  joint->breakForce = JointBase::kInfinity;
  joint->breakTorque = JointBase::kInfinity;
  joint->rotationDriveMode = RotationDriveMode::Slerp;
  // The drive works on position (mode 1), with no cap on its force.
  JointDrive slerp = joint->slerpDrive;
  slerp.maximumForce = JointBase::kInfinity;
  joint->slerpDrive = slerp;
}

#pragma once
#include "platform/math.h"
#include "platform/transform.h"

class ConfigurableJoint;

// Turns a wanted local (or world) rotation of a six-axis joint's object into the joint's target
// rotation, given the rotation the object had when the joint was set up.
struct ConfigurableJointExtensions {
  static void SetTargetRotationLocal(ConfigurableJoint* joint, const Quaternion& targetLocalRotation,
                                     const Quaternion& startLocalRotation);
  static void SetTargetRotation(ConfigurableJoint* joint, const Quaternion& targetWorldRotation,
                                const Quaternion& startWorldRotation);
  static void SetTargetRotationInternal(ConfigurableJoint* joint, const Quaternion& target, const Quaternion& start,
                                        Space space);
  static void SetupAsCharacterJoint(ConfigurableJoint* joint);
};

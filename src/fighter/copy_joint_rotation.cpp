/*
 * Start stores the followed object's local rotation as the reference, and each update passes its
 * current one to the joint conversion, so a followed object still in its start pose gives the
 * identity target.
 */
#include "fighter/copy_joint_rotation.h"

#include "fighter/configurable_joint_extensions.h"
#include "platform/physics/configurable_joint.h"

void CopyJointRotation::Start() {
  cj = GetComponent<ConfigurableJoint>();
  if (targetJoint) startLocalRotation = targetJoint->transform()->localRotation();
}

void CopyJointRotation::Update() {
  if (!cj || !targetJoint) return;
  ConfigurableJointExtensions::SetTargetRotationLocal(cj.Get(), targetJoint->transform()->localRotation(),
                                                      startLocalRotation);
}

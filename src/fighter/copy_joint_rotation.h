#pragma once
#include "platform/component.h"

class ConfigurableJoint;

// Drives this object's six-axis joint so that it takes the local rotation of another object.
class CopyJointRotation : public Component {
 public:
  Ref<GameObject> targetJoint;
  Ref<ConfigurableJoint> cj;
  Quaternion startLocalRotation{1, 0, 0, 0};

  void Start() override;
  void Update() override;
};

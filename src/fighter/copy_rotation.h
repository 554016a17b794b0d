#pragma once
#include "platform/component.h"

// Copies another object's world angles onto this one, axis by axis, each physics step.
class CopyRotation : public Component {
 public:
  Ref<GameObject> followObject;
  bool ifCopyRotation = true;
  bool ifFollow = false;  // keep the angle offset this object had at start
  bool ifInverse = false;
  bool ifX = false;  // keep own angle on that axis
  bool ifY = false;
  bool ifZ = false;
  Vector3 vector3{0};  // own minus followed world angles, measured at start

  void Start() override;
  void FixedUpdate() override;
  void JointRotation();
  Routine OnTimeCopyRotation();

 private:
  void CopyOnce();
};

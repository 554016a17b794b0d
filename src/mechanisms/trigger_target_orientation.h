#pragma once
#include <string>
#include <vector>

#include "platform/component.h"

class IfTrigger;

// A prop that keeps turning about its up axis toward a target at a fixed rate.
class TriggerTargetOrientation : public Component {
 public:
  Ref<IfTrigger> triggerObject;  // must be set; its state is not read
  Ref<GameObject> oriObject;     // what turns
  float rotationSpeed = 5;       // degrees per second
  std::vector<std::string> tagList;  // kept for the scenes; not read
  Ref<GameObject> game;          // the target
  bool ifOrientation = true;

  void Update() override;

  // One frame's turn of orObject toward target, right or left; none when the target is straight
  // ahead or straight behind.
  void LookTarget(GameObject* orObject, GameObject* target);
};

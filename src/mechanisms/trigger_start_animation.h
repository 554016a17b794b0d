#pragma once
#include <vector>

#include "platform/component.h"

class Animator;
class IfTrigger;

// Animates a prop only while its zone is occupied; when the zone empties the prop snaps back to
// the pose it had at start, in that same frame.
class TriggerStartAnimation : public Component {
 public:
  Ref<IfTrigger> ifTrigger;
  Ref<Animator> animator;
  // Local poses of the animator's object and its active descendants at start, depth first.
  std::vector<Vector3> localPositions3;
  std::vector<Vector3> localEulerAngles3;
  bool ifStatus = false;

  void Start() override;
  void Update() override;

  // Gives the active objects of before's hierarchy, in the same order, the recorded poses.
  void ResetTransform(GameObject* before);
};

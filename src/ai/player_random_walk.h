#pragma once
#include "platform/component.h"

class MobilityControlSingle;

// A wanderer without sensors: short walks in random directions, backing up whenever the trunk
// has left the 7 x 7 square around its parent's origin.
class PlayerRandomWalk : public Component {
 public:
  Ref<MobilityControlSingle> mobilitySingle;
  bool ifRandomWalk = false;  // a new wander may begin

  static constexpr float kStartDelay = 2;
  static constexpr float kPassWait = 0.01f;
  static constexpr int kMinPasses = 10, kMaxPasses = 14;
  static constexpr float kHalfSquare = 3.5f;
  static constexpr int kRetreatSteps = 3;

  void Start() override;
  void Update() override;

  Routine OnRandomWalkTime(float v);
  Routine OnRandomWalk(Vector3 v);
};

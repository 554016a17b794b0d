#pragma once
#include "platform/component.h"

class MobilityControlSingle;

// Hands a walking speed to a locomotion control (the speed-up skill changes it).
class SetMobilityControl : public Component {
 public:
  Ref<MobilityControlSingle> mobilitySingle;
  float moveSpeed = 1.6f;

  void InitializeMobility();
  bool WantsUpdate() const override { return false; }
};

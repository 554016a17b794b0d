#pragma once
#include "platform/component.h"

// A prop that spins about its up axis each physics step: all the time, or while N (positive)
// or M (negative) is held. N wins when both are.
class RotateObject : public Component {
 public:
  float rotateSpeed = 0.6f;  // degrees per physics step
  bool ifKeyboard = true;

  void FixedUpdate() override;
};

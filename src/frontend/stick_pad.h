#pragma once
#include "platform/component.h"

class Joystick;
class RectTransform;

// The on-screen stick's drawn pad: keeps the stick's touch area on the pad (on the same object's
// RectTransform) and moves the knob with the stick's value.
class StickPad : public Component {
 public:
  Ref<Joystick> joystick;
  Ref<RectTransform> knob;
  float knobTravel = 0.3f;  // the knob's reach, as a share of the pad's width

  void Update() override;
};

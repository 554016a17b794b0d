#pragma once
#include "platform/component.h"

// Keeps a 3D text (the level timer) in front of the main camera at the top centre of the view,
// inside the screen's safe area, at a fixed share of the view's height: it reads like the HUD
// and never wanders across it.
class RideWithCamera : public Component {
 public:
  float distance = 3;        // in front of the lens, metres
  float fromTop = 0.065f;    // the text's centre below the safe area's top, share of the height
  float height = 0.075f;     // one em, share of the view's height

  void LateUpdate() override;
};

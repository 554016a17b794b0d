#pragma once
#include "platform/component.h"

// Zooms the camera on the same object with the scroll wheel, within a range of fields of view.
class CameraSize : public Component {
 public:
  float speed = 10;    // degrees of field of view per unit of the scroll axis
  float minView = 30;  // degrees
  float maxView = 70;  // degrees

  void Update() override { SetCameraSize(); }
  void SetCameraSize();
};

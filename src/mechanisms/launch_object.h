#pragma once
#include "platform/component.h"

// A prop that launches itself once: a force in its own axes for one physics step.
class LaunchObject : public Component {
 public:
  float force = 0;
  bool ifStartLaunch = false;
  bool ifX = false;
  bool ifY = false;
  bool ifZ = false;

  void Start() override;
  bool WantsUpdate() const override { return false; }
  void ObjectLaunch();
};

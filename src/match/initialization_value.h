#pragma once
#include "platform/component.h"

// Resets the stored network-role settings when its scene starts.
class InitializationValue : public Component {
 public:
  void Start() override;
  bool WantsUpdate() const override { return false; }
};

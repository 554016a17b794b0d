#pragma once
#include "platform/component.h"

// Shown for a moment each time it is switched on, then switches its object off again (the
// spawn marks while the fighters are introduced).
class ShowBriefly : public Component {
 public:
  float seconds = 2.5f;

  void OnEnable() override { shown_ = 0; }
  void Update() override;

 private:
  float shown_ = 0;
};

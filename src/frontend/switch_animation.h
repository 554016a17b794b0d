#pragma once
#include "platform/component.h"

class Animator;

// Bound to a control for a view animation that the game does not play; the call does nothing.
class SwitchAnimation : public Component {
 public:
  Ref<Animator> animator;

  void OnSwitchAnimation() {}

  bool WantsUpdate() const override { return false; }
};

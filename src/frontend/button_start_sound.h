#pragma once
#include "platform/component.h"

// The mute button: toggles the global pause of all sound, music included.
class ButtonStartSound : public Component {
 public:
  void OnStartSound();

  bool WantsUpdate() const override { return false; }
};

#pragma once
#include "frontend/button_start_sound.h"

// The 画质 button of the settings: each press steps 高 → 中 → 低 → 高 and shows the level. A level
// picked here is the player's own, so slow frames no longer lower it.
class ButtonQualitySetting : public Component {
 public:
  Ref<Text> label;

  void Start() override;
  void OnStep();
  void Refresh() const;

  bool WantsUpdate() const override { return false; }
};

#pragma once
#include "platform/component.h"

// Swaps two screens: shows one, hides the other.
class ButtonShowCanvas : public Component {
 public:
  Ref<GameObject> showCanvas;
  Ref<GameObject> hideCanvas;

  void OnShowHideCanvas();

  bool WantsUpdate() const override { return false; }
};

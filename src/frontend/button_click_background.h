#pragma once
#include "platform/component.h"
#include "platform/ui/sprite.h"

class UiImage;

// Click feedback: each click toggles the image between its two sprites.
class ButtonClickBackground : public Component {
 public:
  Ref<UiImage> image;
  SpriteRef spriteEnter;
  SpriteRef spriteExit;

  void OnClickBackground();

  bool WantsUpdate() const override { return false; }
};

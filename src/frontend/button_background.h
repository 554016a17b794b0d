#pragma once
#include "platform/component.h"
#include "platform/ui/pointer_events.h"
#include "platform/ui/sprite.h"

class UiImage;

// Hover feedback: swaps the image between two sprites as the pointer comes and goes. An image
// showing some third sprite is left alone.
class ButtonBackground : public Component, public IPointerEnterHandler, public IPointerExitHandler {
 public:
  Ref<UiImage> image;
  SpriteRef spriteEnter;
  SpriteRef spriteExit;

  void OnPointerEnter(PointerEventData& eventData) override;
  void OnPointerExit(PointerEventData& eventData) override;
  // A hidden button gets no exit event: it comes back unlit. The lobby also clears a button
  // whose panel has closed.
  void OnDisable() override { Clear(); }
  void Clear() { Show(spriteExit); }

  bool WantsUpdate() const override { return false; }

 private:
  void Show(const SpriteRef& sprite);
};

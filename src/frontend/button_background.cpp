/*
 * Both pointer handlers and Clear go through Show, which changes nothing until the image and both
 * sprites are set.
 */
#include "frontend/button_background.h"

#include "platform/ui/ui_image.h"

void ButtonBackground::Show(const SpriteRef& sprite) {
  if (!image || !spriteEnter || !spriteExit) return;
  if (image->sprite != spriteEnter && image->sprite != spriteExit) return;
  image->sprite = sprite;
}

void ButtonBackground::OnPointerEnter(PointerEventData&) { Show(spriteEnter); }
void ButtonBackground::OnPointerExit(PointerEventData&) { Show(spriteExit); }

/*
 * Colours a text on pointer events, writing alpha 1 into the stored colour first, so a colour set
 * up with zero alpha still shows.
 */
#include "frontend/button_text_color.h"

#include "platform/ui/text.h"

void ButtonTextColor::OnPointerEnter(PointerEventData&) {
  if (!text) return;
  colorEnter.a = 1;
  text->color = colorEnter;
}

void ButtonTextColor::OnPointerExit(PointerEventData&) { Clear(); }

void ButtonTextColor::Clear() {
  if (!text) return;
  colorExit.a = 1;
  text->color = colorExit;
}

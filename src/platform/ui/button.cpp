/*
 * Passes a left click on to onClick if the control is interactable when the click arrives.
 */
#include "platform/ui/button.h"

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left || !IsInteractable()) return;
  onClick.Invoke();
}

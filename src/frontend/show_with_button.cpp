/*
 * Copies the button's enabled flag to the label's active state each frame.
 */
#include "frontend/show_with_button.h"

#include "platform/ui/button.h"

void ShowWithButton::Update() {
  if (button && label) label->SetActive(button->enabled());
}

/*
 * Switches between two screens only when both are set, so a half-wired button changes nothing.
 */
#include "frontend/button_show_canvas.h"

void ButtonShowCanvas::OnShowHideCanvas() {
  if (!showCanvas || !hideCanvas) return;
  showCanvas->SetActive(true);
  hideCanvas->SetActive(false);
}

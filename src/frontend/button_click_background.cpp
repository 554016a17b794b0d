/*
 * Flips the image between two sprites, with the sprite now showing as the only state; a third
 * sprite matches neither branch and stays.
 */
#include "frontend/button_click_background.h"

#include "platform/ui/ui_image.h"

void ButtonClickBackground::OnClickBackground() {
  if (!image || !spriteEnter || !spriteExit) return;
  if (image->sprite == spriteEnter) image->sprite = spriteExit;
  else if (image->sprite == spriteExit) image->sprite = spriteEnter;
}

#pragma once
// The "请横屏" screen: the game is laid out for a landscape screen, so while the frame is taller
// than wide every scene stands still under this notice until the screen is turned.
#include "platform/math.h"

class Font;
class UiDraw;

class PortraitGuard {
 public:
  // True while the frame is portrait: the game waits.
  static bool Blocks(Vector2 frameSize) { return frameSize.x > 0 && frameSize.y > frameSize.x; }
  // The notice over the whole frame (frame pixels).
  static void Draw(UiDraw& ui, Font* font);
};

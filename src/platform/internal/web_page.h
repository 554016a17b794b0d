#pragma once
// The page around the canvas, as the window layer sees it in the browser (src/platform/web).
#include "platform/render/window.h"

namespace WebPage {
// CSS env(safe-area-inset-*) in drawable pixels, at `pixelsPerCssPixel`.
Window::Insets SafeInsets(float pixelsPerCssPixel);
// The browser says there is a touch screen (SDL only learns of it from the first touch).
bool HasTouchScreen();
}  // namespace WebPage

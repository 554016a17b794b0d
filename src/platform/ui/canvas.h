#pragma once
#include <vector>

#include "platform/component.h"
#include "platform/render/render_types.h"
#include "platform/ui/rect_transform.h"

// A screen-space UI root drawn over the 3D scene. Everything below it is laid out in canvas
// units, which map to pixels by one scale factor: with ScaleWithScreenSize the reference
// resolution is fitted to the screen, blending the width and height ratios (in log space) by
// matchWidthOrHeight (0 = match width, 1 = match height).
class Canvas : public Component {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

  ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
  Vector2 referenceResolution{1920, 1080};
  float matchWidthOrHeight = 0.5f;
  float scaleFactor = 1;  // ConstantPixelSize: pixels per canvas unit
  int sortingOrder = 0;   // higher draws on top (and is hit first)

  // Pixels per canvas unit on a screen of that size (1 for bad settings, with a log line).
  float ScaleFor(Vector2 screenSize) const;
  // The whole canvas, in canvas units.
  UiRect CanvasRectFor(Vector2 screenSize) const;
  PixelRect ToScreen(const UiRect& canvasRect, Vector2 screenSize) const;
  Vector2 ScreenToCanvas(Vector2 screenPoint, Vector2 screenSize) const;

  // True when no canvas sits above this one.
  bool isRootCanvas() const;

  // The frame size that layout and hit tests use: set by UiRenderer::Draw each frame, or by
  // tests and headless runs. Starts at 1920 x 1080.
  static void SetScreenSize(Vector2 size);
  static Vector2 ScreenSize();

  // Root canvases that are enabled on active objects, in drawing order (bottom first): by
  // sortingOrder, then scene order.
  static std::vector<Canvas*> ActiveRootCanvases();

  bool WantsUpdate() const override { return false; }

 private:
  mutable bool warned_ = false;
};

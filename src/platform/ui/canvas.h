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

  // Screen margins that the UI keeps clear (notches, rounded corners, home bar), in pixels
  // from each edge. Set by the window layer or --safe-area; all 0 by default.
  struct SafeInsets {
    float left = 0, top = 0, right = 0, bottom = 0;
  };
  static void SetSafeArea(SafeInsets pixels);
  static SafeInsets SafeArea();
  // The part of the canvas inside the safe area, in canvas units (same frame as CanvasRectFor).
  UiRect SafeRectFor(Vector2 screenSize) const;

  // Screen density, for touch targets of a physical size. Defaults to a phone-like 16 px/mm
  // (about 400 dpi) until the window layer reports the display's own.
  static void SetPixelsPerMillimetre(float pxPerMm);
  static float PixelsPerMillimetre();

  // Root canvases that are enabled on active objects, in drawing order (bottom first): by
  // sortingOrder, then scene order.
  static std::vector<Canvas*> ActiveRootCanvases();

  bool WantsUpdate() const override { return false; }

 private:
  mutable bool warned_ = false;
};

/*
 * Converts between canvas units, with y up from the bottom, and screen pixels, with y down from
 * the top. The conversions take the screen size as an argument and share ScaleFor, which falls
 * back to 1 for bad settings. Screen size, safe area and density are file-level values common to
 * all canvases; their setters refuse bad input and keep the old value.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/debug.h"
#include "platform/scene.h"

namespace {
Vector2 g_screen{1920, 1080};
Canvas::SafeInsets g_safe{};
float g_pxPerMm = 16;
}

float Canvas::ScaleFor(Vector2 screen) const {
  if (scaleMode == ScaleMode::ConstantPixelSize) {
    if (std::isfinite(scaleFactor) && scaleFactor > 0) return scaleFactor;
    if (!warned_) Debug::Log("Canvas " + gameObject()->name + ": scaleFactor must be above 0; using 1");
    // Both kinds of bad settings share this flag, so a canvas logs once however often its scale is
    // asked for.
    warned_ = true;
    return 1;
  }
  // Written as !(x > 0) so that a NaN ends up here too.
  if (!(screen.x > 0) || !(screen.y > 0)) return 1;
  if (!(referenceResolution.x > 0) || !(referenceResolution.y > 0) || !std::isfinite(matchWidthOrHeight)) {
    if (!warned_) Debug::Log("Canvas " + gameObject()->name + ": bad reference resolution or match; using scale 1");
    warned_ = true;
    return 1;
  }
  const float match = Math::Clamp01(matchWidthOrHeight);
  const float logW = std::log2(screen.x / referenceResolution.x);
  const float logH = std::log2(screen.y / referenceResolution.y);
  // A 3840 x 1080 screen against 1920 x 1080 gives logs 1 and 0; with match 0.5 the scale is
  // 2^0.5, about 1.41.
  return std::exp2(logW + (logH - logW) * match);
}

UiRect Canvas::CanvasRectFor(Vector2 screen) const {
  const float s = ScaleFor(screen);
  return {0, 0, screen.x / s, screen.y / s};
}

PixelRect Canvas::ToScreen(const UiRect& r, Vector2 screen) const {
  const float s = ScaleFor(screen);
  // The pixel rect starts at its top edge: at scale 1 on a screen 1080 high, a rect at y 0 with
  // height 100 starts at 980.
  return {r.x * s, screen.y - (r.y + r.height) * s, r.width * s, r.height * s};
}

Vector2 Canvas::ScreenToCanvas(Vector2 p, Vector2 screen) const {
  const float s = ScaleFor(screen);
  return {p.x / s, (screen.y - p.y) / s};
}

bool Canvas::isRootCanvas() const {
  for (const Transform* t = transform()->parent(); t; t = t->parent())
    if (t->gameObject()->GetComponent<Canvas>()) return false;
  return true;
}

void Canvas::SetScreenSize(Vector2 size) {
  if (!std::isfinite(size.x) || !std::isfinite(size.y) || size.x < 0 || size.y < 0) {
    Debug::Log("Canvas: ignored a bad screen size");
    return;
  }
  g_screen = size;
}

Vector2 Canvas::ScreenSize() { return g_screen; }

void Canvas::SetSafeArea(SafeInsets px) {
  for (float v : {px.left, px.top, px.right, px.bottom})
    if (!std::isfinite(v) || v < 0) {
      Debug::Log("Canvas: ignored a bad safe area");
      return;
    }
  g_safe = px;
}

Canvas::SafeInsets Canvas::SafeArea() { return g_safe; }

UiRect Canvas::SafeRectFor(Vector2 screen) const {
  const float s = ScaleFor(screen);
  // Canvas y grows upwards from the bottom edge.
  const float l = g_safe.left / s, r = g_safe.right / s, t = g_safe.top / s, b = g_safe.bottom / s;
  const UiRect all = CanvasRectFor(screen);
  // Insets larger than the canvas give a size of 0, not a negative one.
  return {all.x + l, all.y + b, std::max(0.0f, all.width - l - r), std::max(0.0f, all.height - t - b)};
}

void Canvas::SetPixelsPerMillimetre(float v) {
  if (!std::isfinite(v) || v <= 0) {
    Debug::Log("Canvas: ignored a bad screen density");
    return;
  }
  g_pxPerMm = v;
}

float Canvas::PixelsPerMillimetre() { return g_pxPerMm; }

std::vector<Canvas*> Canvas::ActiveRootCanvases() {
  std::vector<Canvas*> out;
  for (Canvas* c : FindObjectsOfType<Canvas>())
    if (c->enabled() && c->isRootCanvas()) out.push_back(c);
  // The stable sort keeps canvases of equal sortingOrder in the order they were found.
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

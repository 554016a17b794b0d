/*
 * Turns anchors, pivots and sizes into rectangles by walking up to the outermost canvas and
 * resolving each level against its parent on the way back. UiLayout::RectOf does the walk,
 * ComputeRect does one level, and the other rectangle queries convert the result to a local or
 * screen frame. Nothing is cached here, so changed anchors count from the next query.
 */
#include "platform/ui/rect_transform.h"

#include "platform/game_object.h"
#include "platform/ui/canvas.h"

namespace UiLayout {

bool RectOf(const GameObject* go, Vector2 screenSize, UiRect& out, Canvas** canvas) {
  if (!go || !(screenSize.x > 0) || !(screenSize.y > 0)) return false;
  const Transform* parent = go->transform()->parent();
  UiRect parentRect;
  Canvas* parentCanvas = nullptr;
  // The parent is resolved first, so a canvas nested under another is laid out like a plain
  // element and only the outermost takes the screen size.
  const bool underCanvas = parent && RectOf(parent->gameObject(), screenSize, parentRect, &parentCanvas);
  if (!underCanvas) {
    Canvas* c = go->GetComponent<Canvas>();
    if (!c) return false;
    out = c->CanvasRectFor(screenSize);  // a root canvas always covers the screen
    if (canvas) *canvas = c;
    return true;
  }
  const RectTransform* rt = go->GetComponent<RectTransform>();
  out = rt ? rt->ComputeRect(parentRect) : parentRect;
  if (canvas) *canvas = parentCanvas;
  return true;
}

}  // namespace UiLayout

void RectTransform::SetOffsetMin(Vector2 value) {
  // The size loses d while the position gains d x (1 - pivot), which cancel out in offsetMax.
  const Vector2 d = value - offsetMin();
  sizeDelta -= d;
  anchoredPosition += d * (Vector2(1) - pivot);
}

void RectTransform::SetOffsetMax(Vector2 value) {
  const Vector2 d = value - offsetMax();
  sizeDelta += d;
  anchoredPosition += d * pivot;
}

void RectTransform::StretchToParent(Vector2 insetMin, Vector2 insetMax) {
  anchorMin = Vector2(0);
  anchorMax = Vector2(1);
  anchoredPosition = Vector2(0);
  sizeDelta = Vector2(0);
  SetOffsetMin(insetMin);
  // Insets point inwards, so this one is negated: insets 10 and 20 in a 100-wide parent give
  // sizeDelta -30, a 70-wide rectangle from 10 to 80.
  SetOffsetMax(-insetMax);
}

UiRect RectTransform::ComputeRect(const UiRect& parent) const {
  const Vector2 pMin = parent.min(), pSize = parent.size();
  const Vector2 aMin = pMin + pSize * anchorMin;
  const Vector2 aMax = pMin + pSize * anchorMax;
  const Vector2 size = (aMax - aMin) + sizeDelta;
  // The pivot also picks the reference point between the anchors: a 200-wide parent, anchors 0 and
  // 1 and pivot 0.25 put it at 50.
  const Vector2 pivotAt = aMin + (aMax - aMin) * pivot + anchoredPosition;
  const Vector2 min = pivotAt - size * pivot;
  return {min.x, min.y, size.x, size.y};
}

UiRect RectTransform::CanvasRect(Vector2 screenSize) const {
  UiRect r;
  if (UiLayout::RectOf(gameObject(), screenSize, r)) return r;
  return ComputeRect({});  // under no canvas: against an empty parent at the origin
}

UiRect RectTransform::CanvasRect() const { return CanvasRect(Canvas::ScreenSize()); }

UiRect RectTransform::rect() const {
  const UiRect r = CanvasRect();
  return {-pivot.x * r.width, -pivot.y * r.height, r.width, r.height};
}

PixelRect RectTransform::ScreenRect(Vector2 screenSize) const {
  UiRect r;
  Canvas* canvas = nullptr;
  if (!UiLayout::RectOf(gameObject(), screenSize, r, &canvas)) {
    r = ComputeRect({});
    // Flips y, one unit per pixel: y 10 and height 50 on a 600-high screen put the top at 540.
    return {r.x, screenSize.y - (r.y + r.height), r.width, r.height};
  }
  return canvas->ToScreen(r, screenSize);
}

PixelRect RectTransform::ScreenRect() const { return ScreenRect(Canvas::ScreenSize()); }

bool RectTransform::ContainsScreenPoint(Vector2 p) const { return ScreenRect().Contains({p.x, p.y}); }

bool RectTransform::ScreenPointToLocalPoint(Vector2 screenPoint, Vector2& local) const {
  const Vector2 screen = Canvas::ScreenSize();
  UiRect r;
  Canvas* canvas = nullptr;
  if (!UiLayout::RectOf(gameObject(), screen, r, &canvas)) return false;
  const Vector2 p = canvas->ScreenToCanvas(screenPoint, screen);
  local = p - (r.min() + r.size() * pivot);
  return true;
}

Canvas* RectTransform::rootCanvas() const {
  Canvas* found = nullptr;
  // Keeps climbing after a match, so the last one found is the outermost.
  for (const Transform* t = transform(); t; t = t->parent())
    if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) found = c;
  return found;
}

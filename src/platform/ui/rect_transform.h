#pragma once
#include "platform/component.h"
#include "platform/render/render_types.h"

class Canvas;

// A rectangle in canvas units: origin at the canvas's bottom-left corner, y upwards.
struct UiRect {
  float x = 0, y = 0, width = 0, height = 0;

  Vector2 min() const { return {x, y}; }
  Vector2 max() const { return {x + width, y + height}; }
  Vector2 size() const { return {width, height}; }
  Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
  bool operator==(const UiRect&) const = default;
};

// Where a UI element sits inside its parent's rectangle. Anchors are fractions of the parent
// (0,0 bottom-left, 1,1 top-right); the element's pivot is placed at anchoredPosition from the
// anchor reference point; sizeDelta is the size beyond the anchors' span (the whole size when
// both anchors coincide). Units are canvas units: the canvas's reference resolution scaled.
// Objects under a canvas without a RectTransform pass their parent's rectangle on unchanged.
class RectTransform : public Component {
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition{0, 0};
  Vector2 sizeDelta{100, 100};

  // Corner offsets from the anchors (bottom-left and top-right); setting one keeps the other.
  Vector2 offsetMin() const { return anchoredPosition - sizeDelta * pivot; }
  Vector2 offsetMax() const { return anchoredPosition + sizeDelta * (Vector2(1) - pivot); }
  void SetOffsetMin(Vector2 value);
  void SetOffsetMax(Vector2 value);
  // Anchors at the parent's corners, with the given insets (left/bottom, right/top).
  void StretchToParent(Vector2 insetMin = Vector2(0), Vector2 insetMax = Vector2(0));

  // This element's rectangle for a given parent rectangle (canvas units).
  UiRect ComputeRect(const UiRect& parentRect) const;
  // Relative to the pivot, as drawn now (canvas units).
  UiRect rect() const;
  // In the canvas, at the current screen size (Canvas::ScreenSize) or a given one.
  UiRect CanvasRect() const;
  UiRect CanvasRect(Vector2 screenSize) const;
  // In frame pixels (top-left origin, y down).
  PixelRect ScreenRect() const;
  PixelRect ScreenRect(Vector2 screenSize) const;
  bool ContainsScreenPoint(Vector2 screenPoint) const;
  // A screen point in this element's local frame (pivot at the origin, y up, canvas units).
  // False when the element is under no canvas.
  bool ScreenPointToLocalPoint(Vector2 screenPoint, Vector2& localPoint) const;

  // The outermost canvas above (or on) this object; null when there is none.
  Canvas* rootCanvas() const;

  bool WantsUpdate() const override { return false; }
};

namespace UiLayout {
// The rectangle of an object under a canvas, in canvas units, and its root canvas. False (and
// out untouched) when the object is under no canvas or the screen size is empty.
bool RectOf(const GameObject* go, Vector2 screenSize, UiRect& out, Canvas** canvas = nullptr);
}  // namespace UiLayout

/*
 * Small components that recompute UI placement or visibility from the current screen, safe area
 * and input device. The layout ones run in Awake and again every frame, so a turned or resized
 * screen needs no event. They write straight into RectTransforms, which means values set elsewhere
 * on the same fields last until the next pass.
 */
#include "frontend/screen_layout.h"

#include <algorithm>

#include "platform/input/input.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

void SafeAreaFit::Fit() {
  auto* rect = GetComponent<RectTransform>();
  if (!rect) return;
  Canvas* canvas = rect->rootCanvas();
  if (!canvas) return;
  const Vector2 screen = Canvas::ScreenSize();
  const UiRect all = canvas->CanvasRectFor(screen);
  const UiRect safe = canvas->SafeRectFor(screen);
  rect->anchorMin = Vector2(0);
  rect->anchorMax = Vector2(1);
  rect->SetOffsetMin(Vector2(safe.x - all.x, safe.y - all.y));
  // The upper offset is measured from the canvas's far corner, so an inset is negative: a canvas
  // 1920 wide with a safe part from 80 to 1840 gives -80.
  rect->SetOffsetMax(Vector2(safe.x + safe.width - (all.x + all.width), safe.y + safe.height - (all.y + all.height)));
}

void MenuColumn::Layout() {
  if (rows.empty()) return;
  UiRect own;
  Canvas* canvas = nullptr;
  const Vector2 screen = Canvas::ScreenSize();
  if (!UiLayout::RectOf(gameObject(), screen, own, &canvas) || !canvas) return;
  // Pixels per millimetre over pixels per canvas unit gives canvas units per millimetre.
  const float unitsPerMm = Canvas::PixelsPerMillimetre() / canvas->ScaleFor(screen);
  // Must come before room is worked out, since it changes own.height.
  if (fitHeight) FitHeight(own, unitsPerMm, screen);
  const float room = std::max(0.0f, own.height - top - bottom);
  // Rows start at their own height. Touch rows grow towards their size on the screen with the
  // room to spare (gaps may shrink for it); without room to spare everything shrinks evenly, so
  // nothing ever overlaps or leaves the rectangle.
  std::vector<float> h(rows.size()), deficit(rows.size());
  float heights = 0, gaps = 0, need = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    h[i] = rows[i].height;
    deficit[i] = std::max(0.0f, rows[i].minMillimetres * unitsPerMm - rows[i].height);
    heights += h[i];
    need += deficit[i];
    if (i + 1 < rows.size()) gaps += rows[i].gapAfter;
  }
  // Capped at the real gaps, so rows set closer than minGap are not pushed apart.
  const float minGaps = std::min(gaps, minGap * float(rows.size() - 1));
  float gapScale = 1;
  if (heights + gaps <= room) {
    float spare = room - heights - gaps;
    // Gaps give up just what the rows lack. With room 500, heights 300, gaps 100, minGaps 20 and
    // need 150, spare is 100; gaps drop to 50, spare becomes 150 and every row reaches its full
    // size.
    if (spare < need && gaps > 0) {
      const float usedGaps = std::max(minGaps, gaps - (need - spare));
      gapScale = usedGaps / gaps;
      spare += gaps - usedGaps;
    }
    const float f = need > 0 ? std::min(1.0f, spare / need) : 0;
    for (size_t i = 0; i < rows.size(); ++i) h[i] += deficit[i] * f;
  } else {
    // Too little room: gaps shrink first, and rows are scaled only if the smallest gaps still do
    // not fit. Room 200, heights 300 and minGaps 50 scale the rows by 0.5.
    gapScale = gaps > 0 ? std::max(minGaps, room - heights) / gaps : 1;
    if (heights + minGaps > room) {
      const float scale = heights > 0 ? std::max(0.0f, room - minGaps) / heights : 1;
      for (float& x : h) x *= scale;
    }
  }
  float y = -top;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (auto* rect = rows[i].go ? rows[i].go->GetComponent<RectTransform>() : nullptr) {
      rect->anchorMin.y = rect->anchorMax.y = 1;
      rect->sizeDelta.y = h[i];
      // y is the row's top edge; the pivot term turns it into the pivot's position, so any
      // vertical pivot works.
      rect->anchoredPosition.y = y - h[i] * (1 - rect->pivot.y);
    }
    y -= h[i] + rows[i].gapAfter * gapScale;
  }
}

void MenuColumn::FitHeight(UiRect& own, float unitsPerMm, Vector2 screen) {
  auto* rect = GetComponent<RectTransform>();
  const GameObject* parent = transform()->parent() ? transform()->parent()->gameObject() : nullptr;
  UiRect outer;
  if (!rect || !parent || !UiLayout::RectOf(parent, screen, outer)) return;
  // Asks for full gaps and fully grown rows; if the parent is too short for that, Layout squeezes
  // them afterwards.
  float want = top + bottom;
  for (size_t i = 0; i < rows.size(); ++i) {
    want += std::max(rows[i].height, rows[i].minMillimetres * unitsPerMm);
    if (i + 1 < rows.size()) want += rows[i].gapAfter;
  }
  const float height = std::max(0.0f, std::min(want, outer.height - fitMargin));
  const float anchored = outer.height * (rect->anchorMax.y - rect->anchorMin.y);
  // sizeDelta is what is added to the span between the anchors, so that span is taken off first.
  rect->sizeDelta.y = height - anchored;
  // Keeps own in step with the resize for the rest of this pass; the pivot stays put, so with
  // pivot 1 the top edge holds and the bottom moves.
  own.y += (own.height - height) * rect->pivot.y;
  own.height = height;
}

void TouchStrip::Layout() {
  UiRect own;
  Canvas* canvas = nullptr;
  const Vector2 screen = Canvas::ScreenSize();
  if (!UiLayout::RectOf(gameObject(), screen, own, &canvas) || !canvas) return;
  const float minUnits = minMillimetres * Canvas::PixelsPerMillimetre() / canvas->ScaleFor(screen);
  float x = -right;
  for (const Item& item : items) {
    auto* rect = item.go ? item.go->GetComponent<RectTransform>() : nullptr;
    // An entry without a RectTransform takes no room, as x is left alone.
    if (!rect) continue;
    const Vector2 size(std::max(item.size.x, minUnits), std::max(item.size.y, minUnits));
    rect->anchorMin = rect->anchorMax = rect->pivot = Vector2(1);
    rect->sizeDelta = size;
    rect->anchoredPosition = Vector2(x, -top);
    x -= size.x + item.gapAfter;
  }
}

void KeyboardOnly::Start() { Apply(); }
void KeyboardOnly::Update() { Apply(); }

void KeyboardOnly::Apply() {
  const bool show = Input::LastDeviceWasKeyboard();
  if (graphics.empty()) {
    // Gathered again on every call, so graphics added later are covered and the raw pointers are
    // not reused from an earlier frame.
    GetComponentsInChildren<Graphic>(below_, true);
    for (Graphic* g : below_) g->SetEnabled(show);
    return;
  }
  for (const Ref<Graphic>& g : graphics)
    if (g) g->SetEnabled(show);
}

void StartHiddenAbove::Update() {
  // The max leaves a panel that already sits higher where it is.
  if (auto* rect = GetComponent<RectTransform>())
    rect->anchoredPosition.y = std::max(rect->anchoredPosition.y, 2 * rect->sizeDelta.y);
  // Runs once; otherwise it would push the panel back up whenever it slid down.
  SetEnabled(false);
}

void PadBack::Update() {
  Button* b = back.Get();
  if (b && b->interactable && Input::GetControllerButtonDown(ControllerButton::B)) b->onClick.Invoke();
}

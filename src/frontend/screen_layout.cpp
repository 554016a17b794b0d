/*
 * Fits interface parts to the device: one component insets its rectangle to the screen's safe
 * area, one stacks rows from top to bottom at finger-friendly sizes, and one shows graphics only
 * while the keyboard was the last device used. Sizes are worked out in canvas units, so pixels and
 * millimetres are converted through the canvas first.
 */
#include "frontend/screen_layout.h"

#include <algorithm>

#include "platform/input/input.h"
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
  // With the anchors stretched over the parent, offsets are insets from its edges. For a canvas
  // from 0 to 1000 and a safe part from 50 to 950, they are 50 and -50.
  rect->SetOffsetMin(Vector2(safe.x - all.x, safe.y - all.y));
  rect->SetOffsetMax(Vector2(safe.x + safe.width - (all.x + all.width), safe.y + safe.height - (all.y + all.height)));
}

void MenuColumn::Layout() {
  if (rows.empty()) return;
  UiRect own;
  Canvas* canvas = nullptr;
  const Vector2 screen = Canvas::ScreenSize();
  if (!UiLayout::RectOf(gameObject(), screen, own, &canvas) || !canvas) return;
  // Pixels per millimetre over pixels per unit gives units per millimetre: 6 over 2 is 3, so a 9
  // mm row needs 27 units.
  const float unitsPerMm = Canvas::PixelsPerMillimetre() / canvas->ScaleFor(screen);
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
  // The smaller of the two, so gaps already tighter than minGap are not widened.
  const float minGaps = std::min(gaps, minGap * float(rows.size() - 1));
  float gapScale = 1;
  if (heights + gaps <= room) {
    float spare = room - heights - gaps;
    // Gaps give up only what the rows still lack, down to minGaps. Room 500, heights 400, gaps 60,
    // need 80 and minGaps 20: spare is 40, the gaps drop to 20, and spare becomes 80, enough for
    // every row.
    if (spare < need && gaps > 0) {
      const float usedGaps = std::max(minGaps, gaps - (need - spare));
      gapScale = usedGaps / gaps;
      spare += gaps - usedGaps;
    }
    // If spare still falls short of need, each row gets the same share of its own deficit.
    const float f = need > 0 ? std::min(1.0f, spare / need) : 0;
    for (size_t i = 0; i < rows.size(); ++i) h[i] += deficit[i] * f;
  } else {
    gapScale = gaps > 0 ? std::max(minGaps, room - heights) / gaps : 1;
    // Gaps shrink first; rows follow only when even minGaps doesn't fit. Room 300, heights 400 and
    // minGaps 20 scale the rows by 0.7.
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
      // y is the row's top edge, negative downwards, while the position is that of the pivot: top
      // -10, height 40 and pivot 0.5 give -30.
      rect->anchoredPosition.y = y - h[i] * (1 - rect->pivot.y);
    }
    // A row whose object is unset still takes up its space.
    y -= h[i] + rows[i].gapAfter * gapScale;
  }
}

void KeyboardOnly::Start() { Apply(); }
// Repeated each frame, because the player can change device at any moment.
void KeyboardOnly::Update() { Apply(); }

void KeyboardOnly::Apply() {
  const bool show = Input::LastDeviceWasKeyboard();
  // An empty list stands for the graphics found below this object, looked up again on each call.
  if (graphics.empty()) {
    GetComponentsInChildren<Graphic>(below_, true);
    for (Graphic* g : below_) g->SetEnabled(show);
    return;
  }
  for (const Ref<Graphic>& g : graphics)
    if (g) g->SetEnabled(show);
}

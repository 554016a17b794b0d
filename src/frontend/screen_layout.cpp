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
  rect->SetOffsetMin(Vector2(safe.x - all.x, safe.y - all.y));
  rect->SetOffsetMax(Vector2(safe.x + safe.width - (all.x + all.width), safe.y + safe.height - (all.y + all.height)));
}

void MenuColumn::Layout() {
  if (rows.empty()) return;
  UiRect own;
  Canvas* canvas = nullptr;
  const Vector2 screen = Canvas::ScreenSize();
  if (!UiLayout::RectOf(gameObject(), screen, own, &canvas) || !canvas) return;
  const float unitsPerMm = Canvas::PixelsPerMillimetre() / canvas->ScaleFor(screen);
  const float room = std::max(0.0f, own.height - top - bottom);
  float heights = 0, gaps = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    heights += rows[i].height;
    if (i + 1 < rows.size()) gaps += rows[i].gapAfter;
  }
  const float minGaps = std::min(gaps, minGap * float(rows.size() - 1));
  float gapScale = 1;
  std::vector<float> h(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) h[i] = rows[i].height;
  if (heights + gaps > room) {
    gapScale = gaps > 0 ? std::max(minGaps, room - heights) / gaps : 1;
    if (heights + minGaps > room) {
      // Shrink the rows that may shrink; those held at their touch size are taken off the room.
      float fixed = 0, free = heights;
      float scale = 1;
      for (int pass = 0; pass < 3; ++pass) {
        scale = free > 0 ? std::max(0.0f, room - minGaps - fixed) / free : 1;
        fixed = 0;
        free = 0;
        for (const Row& r : rows) {
          const float least = std::min(r.height, r.minMillimetres * unitsPerMm);
          if (r.height * scale < least) fixed += least;
          else free += r.height;
        }
      }
      for (size_t i = 0; i < rows.size(); ++i)
        h[i] = std::max(rows[i].height * std::min(scale, 1.0f), std::min(rows[i].height, rows[i].minMillimetres * unitsPerMm));
    }
  }
  float y = -top;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (auto* rect = rows[i].go ? rows[i].go->GetComponent<RectTransform>() : nullptr) {
      rect->anchorMin.y = rect->anchorMax.y = 1;
      rect->sizeDelta.y = h[i];
      rect->anchoredPosition.y = y - h[i] * (1 - rect->pivot.y);
    }
    y -= h[i] + rows[i].gapAfter * gapScale;
  }
}

void KeyboardOnly::Start() { Apply(); }
void KeyboardOnly::Update() { Apply(); }

void KeyboardOnly::Apply() {
  const bool show = Input::LastDeviceWasKeyboard();
  if (graphics.empty()) {
    for (Graphic* g : GetComponentsInChildren<Graphic>(true)) g->SetEnabled(show);
    return;
  }
  for (const Ref<Graphic>& g : graphics)
    if (g) g->SetEnabled(show);
}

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
  // Touch rows grow to their size on the screen first; then gaps and rows shrink to fit.
  std::vector<float> least(rows.size()), h(rows.size());
  float heights = 0, gaps = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    least[i] = rows[i].minMillimetres * unitsPerMm;
    h[i] = std::max(rows[i].height, least[i]);
    heights += h[i];
    if (i + 1 < rows.size()) gaps += rows[i].gapAfter;
  }
  const float minGaps = std::min(gaps, minGap * float(rows.size() - 1));
  float gapScale = 1;
  if (heights + gaps > room) {
    gapScale = gaps > 0 ? std::max(minGaps, room - heights) / gaps : 1;
    if (heights + minGaps > room) {
      // Shrink what may shrink; rows held at their touch size are taken off the room.
      float scale = 1;
      for (int pass = 0; pass < 4; ++pass) {
        float fixed = 0, free = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
          if (h[i] * scale <= least[i]) fixed += least[i];
          else free += h[i];
        }
        scale = free > 0 ? std::clamp((room - minGaps - fixed) / free, 0.0f, 1.0f) : 1;
      }
      for (size_t i = 0; i < rows.size(); ++i) h[i] = std::max(h[i] * scale, least[i]);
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

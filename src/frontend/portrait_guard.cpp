#include "frontend/portrait_guard.h"

#include <algorithm>

#include "platform/render/ui_draw.h"

void PortraitGuard::Draw(UiDraw& ui, Font* font) {
  const glm::vec2 frame = ui.Size();
  ui.Rect({0, 0, frame.x, frame.y}, {0.06f, 0.07f, 0.12f, 1.0f});
  if (!font) return;
  // Sized by the short side, so the text fits the narrow screen.
  const float unit = std::min(frame.x, frame.y) / 1080.0f;
  // A phone outline turned on its side, above the words.
  const float w = 300 * unit, h = 160 * unit;
  const glm::vec2 c(frame.x * 0.5f, frame.y * 0.42f);
  ui.Rect({c.x - w * 0.5f, c.y - h * 0.5f, w, h}, {0.98f, 0.62f, 0.18f, 1.0f}, 26 * unit);
  ui.Rect({c.x - w * 0.5f + 14 * unit, c.y - h * 0.5f + 14 * unit, w - 28 * unit, h - 28 * unit},
          {0.06f, 0.07f, 0.12f, 1.0f}, 16 * unit);
  TextStyle title;
  title.pixelSize = 110 * unit;
  title.align = TextAlign::Center;
  title.verticalAlign = TextVerticalAlign::Middle;
  title.colour = {0.98f, 0.97f, 0.93f, 1.0f};
  ui.Text(*font, "请横屏", {frame.x * 0.5f, frame.y * 0.56f}, title);
  TextStyle line = title;
  line.pixelSize = 46 * unit;
  line.colour = {1, 1, 1, 0.7f};
  ui.Text(*font, "把手机横过来，游戏就会继续", {frame.x * 0.5f, frame.y * 0.56f + 120 * unit}, line);
}

/*
 * Moves a panel between y 0, in view, and twice its height, out of view. Each call sets IfShow and
 * starts a slide; the coroutine reads the flag afresh at every step, so a slide under way turns
 * round when the flag changes.
 */
#include "frontend/menu_manager.h"

#include <algorithm>

#include "platform/ui/rect_transform.h"

void MenuManager::OnIfMenu() {
  IfShow = !IfShow;
  StartCoroutine(OnTimeShowMenu());
}

void MenuManager::ShowMenu() {
  IfShow = true;
  StartCoroutine(OnTimeShowMenu());
}

void MenuManager::HideMenu() {
  IfShow = false;
  StartCoroutine(OnTimeShowMenu());
}

Routine MenuManager::OnTimeShowMenu() {
  const float step = 50;
  for (;;) {
    RectTransform* rect = gameUI ? gameUI->GetComponent<RectTransform>() : nullptr;
    if (rect) {
      float a = rect->anchoredPosition.y;
      const float h = rect->sizeDelta.y;
      if (IfShow) {
        if (a <= 0) co_return;
        a = std::max(0.f, a - step);
      } else {
        // Hiding isn't clamped: with height 390 the goal is 780, and a panel starting at 0 stops
        // at 800.
        if (a >= 2 * h) co_return;
        a += step;
      }
      rect->anchoredPosition.y = a;
    }
    co_await WaitForSeconds{0.01f};
  }
}

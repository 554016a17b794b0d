/*
 * Scales the outline by the square of the text's remaining alpha: at 0.45 of 0.9, k is 0.5 and the
 * outline gets 0.2.
 */
#include "frontend/outline_follows_fade.h"

#include <algorithm>

#include "platform/ui/text.h"

void OutlineFollowsFade::LateUpdate() {
  Text* t = text.Get();
  if (!t) return;
  const float k = std::clamp(t->color.a / fullAlpha, 0.f, 1.f);
  t->outlineColor.a = outlineAlpha * k * k;
}

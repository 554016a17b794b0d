/*
 * Resolves a graphic's drawn colour and gives texts dark grey and no pointer hits by default.
 */
#include "platform/ui/graphic.h"

#include "platform/game_object.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

Color Graphic::DrawColor() const {
  // Group alpha fades only the alpha channel: 0.5 x 1 x 0.5 gives 0.25.
  const float a = UiGroups::Of(gameObject()).alpha;
  return {color.r * tint_.r, color.g * tint_.g, color.b * tint_.b, color.a * tint_.a * a};
}

RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }

Text::Text() {
  color = Color(0.2f, 0.2f, 0.2f, 1);
  raycastTarget = false;
}

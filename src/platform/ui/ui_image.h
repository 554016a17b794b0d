#pragma once
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"

// A UI image: its sprite (or plain colour) stretched over the object's rectangle.
class UiImage : public Graphic {
 public:
  SpriteRef sprite;        // may be unset: a plain colour rectangle
  float cornerRadius = 0;  // canvas units
  // A ring instead of a filled shape when above 0: its thickness in canvas units, inside the
  // largest circle that fits the rectangle. fillAmount (0..1) draws that share of it,
  // clockwise from the top (a cool-down).
  float ringWidth = 0;
  float fillAmount = 1;
};

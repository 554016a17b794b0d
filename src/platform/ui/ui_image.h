#pragma once
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"

// A UI image: its sprite (or plain colour) stretched over the object's rectangle.
class UiImage : public Graphic {
 public:
  SpriteRef sprite;        // may be unset: a plain colour rectangle
  float cornerRadius = 0;  // canvas units
};

#pragma once
#include "platform/component.h"

class RectTransform;

// Something drawn in a canvas: an image or a text. It fills its object's rectangle and, when it
// is a raycast target, catches the pointer there.
class Graphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;

  // Multiplied into color when drawn; the control using this graphic sets it (hover, press).
  Color tint() const { return tint_; }
  void SetTint(Color c) { tint_ = c; }
  // color x tint x the canvas groups' alpha.
  Color DrawColor() const;

  RectTransform* rectTransform() const;

  bool WantsUpdate() const override { return false; }

 private:
  Color tint_ = Color::White();
};

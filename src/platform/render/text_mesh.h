#pragma once
#include <string>

#include "platform/component.h"
#include "platform/render/render_types.h"

// Text in the world (the level timer over a stage). It stands at its object's position; a
// billboard turns to face the camera, otherwise it reads along the object's +X, +Y up, and is
// seen from the object's -Z side.
class TextMesh : public Component {
 public:
  std::string text;
  Color color = Color::White();
  float characterSize = 1;  // height of one em, metres
  TextAlign alignment = TextAlign::Center;
  TextVerticalAlign anchor = TextVerticalAlign::Middle;
  bool billboard = true;
  float outlineWidth = 0.06f;  // share of the em; 0 for none
  Color outlineColor{0, 0, 0, 0.7f};
  bool visibleThroughWalls = false;

  bool WantsUpdate() const override { return false; }
};

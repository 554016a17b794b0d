#pragma once
#include <string>
#include <string_view>

#include "platform/ui/graphic.h"

class Font;

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

// A UI text (UTF-8) placed in its object's rectangle by alignment. Long lines wrap at the
// rectangle's width when `wrap` is on (between words, or between any two CJK characters).
// Texts do not catch the pointer by default, so a label never blocks the control under it.
class Text : public Graphic {
 public:
  Text();

  std::string text;
  float fontSize = 32;  // canvas units
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool bold = false;
  bool wrap = true;
  bool outline = false;
  Color outlineColor = Color::Black();
  float outlineWidth = 2;  // canvas units

  // Inserts line breaks so no line is wider than maxWidth pixels at that size (a word wider
  // than the line is broken between characters).
  static std::string Wrap(Font& font, std::string_view utf8, float pixelSize, float maxWidth);
};

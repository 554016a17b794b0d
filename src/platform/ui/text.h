#pragma once
#include <string>
#include <string_view>

#include "platform/ui/graphic.h"

class Font;

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

// A UI text (UTF-8) placed in its object's rectangle by alignment. Long lines wrap at the
// rectangle's width when `wrap` is on (between words, or between any two CJK characters). With
// `shrinkToFit` (the default) a text that would still spill out of its rectangle, across or
// down, is drawn smaller, down to a quarter of its size: a word is never broken over a box too
// low for two lines.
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
  bool shrinkToFit = true;

  // Inserts line breaks so no line is wider than maxWidth pixels at that size (a word wider
  // than the line is broken between characters).
  static std::string Wrap(Font& font, std::string_view utf8, float pixelSize, float maxWidth);

  // The text as it is drawn in a box of boxWidth x boxHeight pixels: its lines and its size.
  struct Fitted {
    std::string text;
    float pixelSize = 0;
  };
  // The largest size up to pixelSize at which the text (wrapped at the width if wrap) fits the
  // box; the size itself when it does, or when the box has no area.
  static Fitted Fit(Font& font, std::string_view utf8, float pixelSize, float boxWidth, float boxHeight, bool wrap);
  // Height of the glyphs of a text with that many lines: the line pitch between lines, and
  // ascender to descender for the first and last.
  static float InkHeight(Font& font, int lines, float pixelSize);
  // This text in its box, remembered while nothing changes.
  const Fitted& FitFor(Font& font, float pixelSize, float boxWidth, float boxHeight) const;

 private:
  mutable struct {
    std::string text;
    float pixelSize = -1, width = -1, height = -1;
    bool wrap = false, shrink = false;
    const Font* font = nullptr;
    Fitted fitted;
  } fit_;
};

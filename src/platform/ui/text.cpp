/*
 * Breaks UTF-8 text into lines for a given width and finds the size at which those lines fit a
 * box. Fit lays the text out at one size after another, through Wrap when wrapping is on, so
 * breaks and size are settled together. Lines are cut on decoded code points, never inside a
 * multi-byte character. FitFor keeps the last layout in the Text itself and repeats the work only
 * when an input differs.
 */
#include "platform/ui/text.h"

#include <algorithm>
#include <vector>

#include "platform/frame_budget.h"
#include "platform/render/text.h"

namespace {

// The lead byte tells the length and each following byte carries six bits: U+20AC becomes E2 82
// AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) AppendUtf8(out, c);
  return out;
}

// Chinese, Japanese and Korean text may break between any two characters.
bool BreaksAnywhere(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// Pieces that stay together: a word with its trailing spaces, or one CJK character.
std::vector<std::u32string> Tokens(const std::u32string& line) {
  std::vector<std::u32string> out;
  std::u32string cur;
  for (size_t i = 0; i < line.size(); ++i) {
    const char32_t c = line[i];
    if (BreaksAnywhere(c)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
      out.push_back(std::u32string(1, c));
      continue;
    }
    cur += c;
    // The piece ends only at the last space of a run, so "ab  cd" gives "ab  " and "cd".
    if (c == U' ' && (i + 1 == line.size() || line[i + 1] != U' ')) {
      out.push_back(std::move(cur));
      cur.clear();
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::u32string TrimRight(std::u32string s) {
  while (!s.empty() && s.back() == U' ') s.pop_back();
  return s;
}

}  // namespace

std::string Text::Wrap(Font& font, std::string_view utf8, float pixelSize, float maxWidth) {
  if (!(maxWidth > 0) || !(pixelSize > 0)) return std::string(utf8);
  const std::u32string all = DecodeUtf8(utf8);
  // Trailing spaces do not count, so a word still fits when just the space after it would pass the
  // edge.
  auto width = [&](const std::u32string& s) { return font.Measure(Utf8(TrimRight(s)), pixelSize).x; };

  std::vector<std::u32string> lines;
  size_t start = 0;
  // With <=, an empty text or one ending in a line break still yields its last, empty line: "a\n"
  // has size 2, and the pass at start 2 adds it.
  while (start <= all.size()) {
    size_t end = all.find(U'\n', start);
    if (end == std::u32string::npos) end = all.size();
    const std::u32string para = all.substr(start, end - start);
    std::u32string line;
    for (const std::u32string& tok : Tokens(para)) {
      if (line.empty() || width(line + tok) <= maxWidth) {
        line += tok;
      } else {
        lines.push_back(TrimRight(line));
        line = tok;
      }
      // A piece wider than the whole line is cut between characters.
      while (width(line) > maxWidth && line.size() > 1) {
        // At least one character goes out each time, so the loop ends even when a single one is
        // wider than maxWidth. The rest stays in line, and the next piece may join it.
        size_t n = 1;
        while (n + 1 < line.size() && width(line.substr(0, n + 1)) <= maxWidth) ++n;
        lines.push_back(TrimRight(line.substr(0, n)));
        line = line.substr(n);
      }
    }
    lines.push_back(TrimRight(line));
    start = end + 1;
  }

  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += Utf8(lines[i]);
  }
  return out;
}

float Text::InkHeight(Font& font, int lines, float pixelSize) {
  if (lines <= 0) return 0;
  return float(lines - 1) * font.LineHeight(pixelSize) + font.Ascender(pixelSize) + font.Descender(pixelSize);
}

Text::Fitted Text::Fit(Font& font, std::string_view utf8, float pixelSize, float boxWidth, float boxHeight, bool wrap) {
  auto layout = [&](float size) {
    Fitted f{wrap ? Wrap(font, utf8, size, boxWidth) : std::string(utf8), size};
    return f;
  };
  // Half a pixel of slack: a text measured exactly at its box's width fits.
  auto fits = [&](const Fitted& f) {
    const glm::vec2 m = font.Measure(f.text, f.pixelSize);
    const int lines = 1 + int(std::count(f.text.begin(), f.text.end(), '\n'));
    return m.x <= boxWidth + 0.5f && InkHeight(font, lines, f.pixelSize) <= boxHeight + 0.5f;
  };
  Fitted best = layout(pixelSize);
  if (!(boxWidth > 0) || !(boxHeight > 0) || !(pixelSize > 0) || utf8.empty() || fits(best)) return best;
  // The size is found to a part in a hundred; below the floor the text spills out after all.
  float lo = pixelSize * 0.25f, hi = pixelSize;
  Fitted low = layout(lo);
  if (!fits(low)) return low;
  best = low;
  // lo is a size that fits and hi one that does not; best is the layout at lo, so the result has
  // passed the test. The interval starts at 0.75 of pixelSize and needs seven halvings to get
  // under 0.01: for 32, from 24 to 0.1875.
  while (hi - lo > pixelSize * 0.01f) {
    const float mid = 0.5f * (lo + hi);
    Fitted f = layout(mid);
    if (fits(f)) {
      lo = mid;
      best = std::move(f);
    } else {
      hi = mid;
    }
  }
  return best;
}

// The key holds every input of the layout, so a new setting that affects it must join both the
// comparison and the assignments. The null font at the start makes the first call miss. The next
// miss overwrites what the returned reference shows.
const Text::Fitted& Text::FitFor(Font& font, float pixelSize, float boxWidth, float boxHeight) const {
  auto& c = fit_;
  if (c.font == &font && c.pixelSize == pixelSize && c.width == boxWidth && c.height == boxHeight && c.wrap == wrap &&
      c.shrink == shrinkToFit && c.text == text)
    return c.fitted;
  c.font = &font;
  c.text = text;
  c.pixelSize = pixelSize;
  c.width = boxWidth;
  c.height = boxHeight;
  c.wrap = wrap;
  c.shrink = shrinkToFit;
  FrameBudget::Scope meshing(FrameBudget::kText);
  if (shrinkToFit) c.fitted = Fit(font, text, pixelSize, boxWidth, boxHeight, wrap);
  else c.fitted = {wrap && boxWidth > 0 ? Wrap(font, text, pixelSize, boxWidth) : text, pixelSize};
  return c.fitted;
}

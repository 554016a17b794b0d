#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/render_types.h"

// Decodes UTF-8; every malformed byte (truncated or overlong sequence, surrogate, value past
// U+10FFFF) becomes U+FFFD, so bad text never stops a draw.
std::u32string DecodeUtf8(std::string_view utf8);

struct FontOptions {
  std::string family = "Noto Sans CJK SC";
  bool bold = false;
};

// How a string is laid out around its anchor point (pixels, y downwards).
struct TextLayoutOptions {
  float pixelSize = 32.0f;  // em size
  TextAlign align = TextAlign::Left;
  TextVerticalAlign verticalAlign = TextVerticalAlign::Top;
  float outlineWidth = 0.0f;  // pixels; 0 = no outline quads
};

// One glyph's quad: where it goes (pixels) and which atlas page area it shows.
struct GlyphQuad {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  glm::vec2 uvMin{0.0f};
  glm::vec2 uvMax{0.0f};
  int page = 0;
  bool outline = false;  // outline quads come first, to be drawn under the fill
};

// A FreeType face with a glyph atlas filled on demand. Layout and measurement work without a
// GL context; the atlas pages become GL textures only when something draws them.
class Font {
 public:
  // Finds the family through fontconfig; when it has no Chinese glyphs, falls back to any
  // CJK-capable font. Null, with a log line, when no font file can be opened at all.
  static std::unique_ptr<Font> Load(const FontOptions& options = {});
  static std::unique_ptr<Font> LoadFile(const std::string& path, int faceIndex = 0);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& FilePath() const;
  const std::string& FamilyName() const;
  bool HasGlyph(char32_t codepoint) const;

  // Line metrics at a pixel size.
  float LineHeight(float pixelSize);
  float Ascender(float pixelSize);   // above the baseline, positive
  float Descender(float pixelSize);  // below the baseline, positive

  // Width of the widest line and height of all lines ('\n' breaks lines).
  glm::vec2 Measure(std::string_view utf8, float pixelSize);
  // Appends the quads of `utf8` anchored at `origin`.
  void Layout(std::string_view utf8, glm::vec2 origin, const TextLayoutOptions& options, std::vector<GlyphQuad>& out);

  // Atlas pages (one byte of coverage per texel).
  int PageCount() const;
  int PageSize() const;
  const std::vector<uint8_t>& PagePixels(int page) const;
  // The GL texture of a page, brought up to date first; needs the GL context. 0 if out of range.
  unsigned PageTexture(int page);

 private:
  Font();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Laid-out texts of the last frames by font, string, anchor and options: a text drawn again as it
// was is not laid out again (the atlas keeps each glyph where it first put it, so the quads are
// the same). Entries not asked for since the last Sweep go at the next one.
class TextLayoutCache {
 public:
  const std::vector<GlyphQuad>& Get(Font& font, std::string_view utf8, glm::vec2 origin, const TextLayoutOptions& options);
  void Sweep();
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::vector<GlyphQuad> quads;
    bool used = true;
  };
  std::unordered_map<std::string, Entry> entries_;
  std::string key_;
};

/*
 * Turns UTF-8 text into positioned quads that show glyphs from atlas pages in memory. Layout
 * decodes the string, splits it into lines, maps codepoints to glyph indices and asks Impl::Get
 * for each one; Get rasterizes a glyph on first use and Place copies it into the newest page.
 * PageTexture later sends the changed rows to GL, so it belongs after the layout whose quads are
 * to be drawn. Sizes are rasterized at whole pixels and scaled to the exact size asked for.
 * TextLayoutCache sits on top and keeps finished quads, which works because a placed glyph is not
 * moved afterwards.
 */
#include "platform/render/text.h"

#include <SDL.h>
#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "platform/debug.h"
#include "platform/frame_budget.h"
#include "gl_util.h"

// Reads a lead byte, then its continuation bytes, and checks the finished value. C3 A9 gives 3,
// then (3 << 6) | 0x29 = 0xE9. An empty input gives an empty string.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    // Stays 0 for a stray continuation byte or a lead of F8 and up, which makes the sequence fail
    // below.
    int len = 0;
    char32_t cp = 0, minimum = 0;
    // `minimum` is the smallest value that needs this many bytes; a smaller result means an
    // overlong form.
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F, minimum = 0x80;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F, minimum = 0x800;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07, minimum = 0x10000;
    // The length is checked before the loop reads ahead, so a sequence cut off at the end does not
    // read past the string.
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (ok && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (ok) {
      out.push_back(cp);
      i += len;
    } else {
      // Only one byte is skipped, so decoding picks up again at the next valid lead byte. The
      // overlong pair C0 80 therefore gives two replacement characters.
      out.push_back(0xFFFD);
      ++i;
    }
  }
  return out;
}

namespace {

// Side of a square page in texels. At one byte per texel a page takes 1 MiB.
constexpr int kPageSize = 1024;
constexpr int kPadding = 3;          // texels around each glyph so filtering never bleeds
constexpr int kMaxRasterSize = 256;  // larger text is scaled up from this
// In raster pixels. As 1/64 pixels this is 1536, which must stay below 65536 to fit its 16 bits in
// the key of Impl::Get.
constexpr float kMaxOutline = 24.0f;

// One library for all fonts, started at the first call. A failed start is remembered as null, so
// it is logged once and not tried again.
FT_Library SharedLibrary() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
      Debug::Log("Font: FreeType failed to start");
      return static_cast<FT_Library>(nullptr);
    }
    return lib;
  }();
  return library;
}

struct Glyph {
  bool empty = true;  // nothing to draw (a space)
  int page = 0;
  int x = 0, y = 0, w = 0, h = 0;  // atlas texels
  int left = 0, top = 0;           // bitmap offset from the pen, y up
  float advance = 0.0f;            // pixels at the raster size
};

// One atlas sheet, filled in shelves: glyphs go left to right, and a new shelf starts below the
// tallest glyph of the last one. dirtyMax is exclusive; dirtyMax < dirtyMin means nothing waits
// for upload.
struct Page {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kPageSize * kPageSize, 0);
  unsigned texture = 0;
  int dirtyMin = kPageSize, dirtyMax = -1;  // rows to upload
  int shelfX = kPadding, shelfY = kPadding, shelfHeight = 0;
};

}  // namespace

struct Font::Impl {
  FT_Face face = nullptr;
  FT_Stroker stroker = nullptr;
  std::string path;
  std::string family;
  int currentSize = 0;
  std::unordered_map<uint64_t, Glyph> glyphs;
  std::vector<Page> pages;
  int missingLogged = 0;

  // The face holds one size at a time, shared by metrics and rasterizing, so callers set theirs
  // before reading face->size or loading a glyph.
  void SetSize(int px) {
    if (px == currentSize) return;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
    currentSize = px;
  }

  // Copies a coverage bitmap into the atlas; false when it cannot fit any page.
  bool Place(const FT_Bitmap& bitmap, Glyph& g) {
    int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
    // Tested first: a bitmap that passes is certain to fit on a fresh page, so the steps below
    // need no further check.
    if (w + 2 * kPadding > kPageSize || h + 2 * kPadding > kPageSize) return false;
    if (pages.empty()) pages.emplace_back();
    Page* page = &pages.back();
    // With shelfX at 1000, a glyph 30 wide would need 1000 + 30 + 3 = 1033 texels, so it starts
    // the next shelf.
    if (page->shelfX + w + kPadding > kPageSize) {  // next shelf
      page->shelfY += page->shelfHeight + kPadding;
      page->shelfX = kPadding;
      page->shelfHeight = 0;
    }
    // Adding a page can move the others in memory, so the pointer is taken again. Earlier pages
    // get no more glyphs, even if they have room left.
    if (page->shelfY + h + kPadding > kPageSize) {
      pages.emplace_back();
      page = &pages.back();
    }
    g.page = static_cast<int>(pages.size()) - 1;
    g.x = page->shelfX;
    g.y = page->shelfY;
    g.w = w;
    g.h = h;
    for (int row = 0; row < h; ++row) {
      const unsigned char* src = bitmap.buffer + row * bitmap.pitch;
      std::copy_n(src, w, &page->pixels[(g.y + row) * kPageSize + g.x]);
    }
    // A first glyph 20 wide sits at x 3 and leaves the next one to start at 3 + 20 + 3 = 26.
    page->shelfX += w + kPadding;
    page->shelfHeight = std::max(page->shelfHeight, h);
    page->dirtyMin = std::min(page->dirtyMin, g.y);
    page->dirtyMax = std::max(page->dirtyMax, g.y + h);
    return true;
  }

  // Returns the cached glyph or rasterizes it now. The reference outlasts later calls, since the
  // map keeps its nodes in place when it grows.
  const Glyph& Get(FT_UInt index, int px, int outline64) {
    // Index, size and outline each have their own bits, so the fill and every outline width of a
    // glyph are separate entries.
    uint64_t key = (uint64_t(index) << 32) | (uint64_t(px) << 16) | uint64_t(outline64);
    auto it = glyphs.find(key);
    if (it != glyphs.end()) return it->second;
    Glyph g;
    SetSize(px);
    // Embedded bitmaps are refused because the stroker needs an outline to work on.
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) == 0) {
      FT_GlyphSlot slot = face->glyph;
      // FreeType gives advances in 1/64 pixel: 1152 is 18 pixels. It is set before any drawing
      // step, so a space or a glyph that fails to render still moves the pen.
      g.advance = slot->advance.x / 64.0f;
      if (outline64 == 0) {
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.width > 0 && slot->bitmap.rows > 0) {
          g.left = slot->bitmap_left;
          g.top = slot->bitmap_top;
          g.empty = !Place(slot->bitmap, g);
        }
      } else if (slot->format == FT_GLYPH_FORMAT_OUTLINE && stroker) {
        // A copy, because stroking replaces the glyph. The two calls below free what they replace,
        // leaving one object for FT_Done_Glyph.
        FT_Glyph glyph = nullptr;
        if (FT_Get_Glyph(slot, &glyph) == 0) {
          FT_Stroker_Set(stroker, outline64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
          // The outer border of the stroke is the glyph grown by the outline width.
          if (FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1) == 0 &&
              FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
            auto* bg = reinterpret_cast<FT_BitmapGlyph>(glyph);
            if (bg->bitmap.width > 0 && bg->bitmap.rows > 0) {
              g.left = bg->left;
              g.top = bg->top;
              g.empty = !Place(bg->bitmap, g);
            }
          }
          FT_Done_Glyph(glyph);
        }
      }
    }
    // Failures are stored too, as empty glyphs, so a bad glyph is not loaded again on every
    // layout.
    return glyphs.emplace(key, g).first->second;
  }

  // Index 0 is the face's own missing-glyph box, which is returned and drawn like any other.
  // Logging ends after eight misses, so a text in an uncovered script cannot flood the log.
  FT_UInt Index(char32_t cp) {
    FT_UInt index = FT_Get_Char_Index(face, cp);
    if (index == 0 && cp != 0xFFFD && missingLogged < 8) {
      ++missingLogged;
      char buf[64];
      std::snprintf(buf, sizeof buf, "Font: no glyph for U+%04X", static_cast<unsigned>(cp));
      Debug::Log(std::string(buf) + " in " + family);
    }
    return index;
  }
};

Font::Font() : impl_(std::make_unique<Impl>()) {}

Font::~Font() {
  // The GL textures can only go while some context is current (the window may be gone first).
  if (SDL_GL_GetCurrentContext()) {
    for (Page& p : impl_->pages)
      if (p.texture) glDeleteTextures(1, &p.texture);
  }
  if (impl_->stroker) FT_Stroker_Done(impl_->stroker);
  if (impl_->face) FT_Done_Face(impl_->face);
}

// Null when FreeType did not start or the file cannot be opened. A collection file holds several
// faces; faceIndex picks one.
std::unique_ptr<Font> Font::LoadFile(const std::string& path, int faceIndex) {
  FT_Library lib = SharedLibrary();
  if (!lib) return nullptr;
  std::unique_ptr<Font> font(new Font());
  if (FT_New_Face(lib, path.c_str(), faceIndex, &font->impl_->face) != 0) {
    Debug::Log("Font: cannot open " + path);
    // Keeps the destructor from releasing a face that was not opened.
    font->impl_->face = nullptr;
    return nullptr;
  }
  FT_Select_Charmap(font->impl_->face, FT_ENCODING_UNICODE);
  FT_Stroker_New(lib, &font->impl_->stroker);
  font->impl_->path = path;
  font->impl_->family = font->impl_->face->family_name ? font->impl_->face->family_name : path;
  return font;
}

#ifdef __EMSCRIPTEN__
// The page has no fontconfig: it carries the simplified Chinese face, cut down to the game's texts.
std::unique_ptr<Font> Font::Load(const FontOptions& options) {
  const std::string file =
      std::string("/fonts/NotoSansCJKsc-") + (options.bold ? "Bold" : "Regular") + ".otf";
  if (options.family != "Noto Sans CJK SC") Debug::Log("Font: the page has only Noto Sans CJK SC, not " + options.family);
  return LoadFile(file, 0);
}
#else
namespace {

struct FontMatch {
  std::string file;
  int index = 0;
  bool hasChinese = false;
};

// Asks fontconfig for the closest font to the name. It tends to answer with some font even for an
// unknown family, so the result also tells whether Chinese is covered.
FontMatch MatchFont(const std::string& query, bool bold) {
  FontMatch result;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(query.c_str()));
  if (!pattern) return result;
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  // Both substitutions must be applied before FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult fcResult;
  FcPattern* match = FcFontMatch(nullptr, pattern, &fcResult);
  if (match) {
    FcChar8* file = nullptr;
    int index = 0;
    FcCharSet* charset = nullptr;
    // The path belongs to `match`, so it is copied into the result before the pattern is
    // destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) result.file = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) result.index = index;
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch)
      result.hasChinese = FcCharSetHasChar(charset, 0x51FB) && FcCharSetHasChar(charset, 0x6E38);  // 击 游
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return result;
}

}  // namespace

std::unique_ptr<Font> Font::Load(const FontOptions& options) {
  if (!FcInit()) {
    Debug::Log("Font: fontconfig failed to start");
    return nullptr;
  }
  FontMatch match = MatchFont(options.family, options.bold);
  if (!match.hasChinese) {
    // Tried in order, ending with the generic family. If none covers Chinese, the first match
    // stays in use, so Latin text still shows.
    for (const char* fallback : {"Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei", "Droid Sans Fallback", "sans-serif"}) {
      FontMatch other = MatchFont(fallback, options.bold);
      if (other.hasChinese) {
        Debug::Log("Font: \"" + options.family + "\" has no Chinese glyphs; using " + other.file);
        match = other;
        break;
      }
    }
    if (!match.hasChinese) Debug::Log("Font: no CJK-capable font found; Chinese text will show as boxes");
  }
  if (match.file.empty()) {
    Debug::Log("Font: fontconfig found no font for \"" + options.family + "\"");
    return nullptr;
  }
  return LoadFile(match.file, match.index);
}
#endif

const std::string& Font::FilePath() const { return impl_->path; }
const std::string& Font::FamilyName() const { return impl_->family; }
bool Font::HasGlyph(char32_t codepoint) const { return FT_Get_Char_Index(impl_->face, codepoint) != 0; }

namespace {
// Whole pixels from 1 to 256. Callers make up the difference with pixelSize / px: 300 rasterizes
// at 256 and is scaled by about 1.17.
int RasterSize(float pixelSize) {
  return std::clamp(static_cast<int>(std::lround(pixelSize)), 1, kMaxRasterSize);
}
bool UsableSize(float pixelSize) { return std::isfinite(pixelSize) && pixelSize > 0.0f; }
}  // namespace

// Metrics are in 1/64 pixel at the raster size, then scaled to the exact size. An unusable size
// gives 0.
float Font::LineHeight(float pixelSize) {
  if (!UsableSize(pixelSize)) return 0.0f;
  int px = RasterSize(pixelSize);
  impl_->SetSize(px);
  return impl_->face->size->metrics.height / 64.0f * (pixelSize / px);
}

float Font::Ascender(float pixelSize) {
  if (!UsableSize(pixelSize)) return 0.0f;
  int px = RasterSize(pixelSize);
  impl_->SetSize(px);
  return impl_->face->size->metrics.ascender / 64.0f * (pixelSize / px);
}

// FreeType counts depths below the baseline as negative, hence the sign change.
float Font::Descender(float pixelSize) {
  if (!UsableSize(pixelSize)) return 0.0f;
  int px = RasterSize(pixelSize);
  impl_->SetSize(px);
  return -impl_->face->size->metrics.descender / 64.0f * (pixelSize / px);
}

namespace {
// Splits into lines of codepoints; tabs become spaces and carriage returns vanish.
std::vector<std::u32string> SplitLines(std::string_view utf8) {
  // Starts with one line, so an empty string still has the height of a line, and a trailing
  // newline adds an empty one.
  std::vector<std::u32string> lines(1);
  for (char32_t c : DecodeUtf8(utf8)) {
    if (c == U'\n') lines.emplace_back();
    else if (c == U'\r') continue;
    else if (c == U'\t') lines.back().append(4, U' ');
    else lines.back().push_back(c);
  }
  return lines;
}
}  // namespace

// Adds up plain advances, as Layout does, so both agree on the width. The outline is not counted.
glm::vec2 Font::Measure(std::string_view utf8, float pixelSize) {
  if (!UsableSize(pixelSize)) return glm::vec2(0.0f);
  int px = RasterSize(pixelSize);
  float scale = pixelSize / px;
  std::vector<std::u32string> lines = SplitLines(utf8);
  float width = 0.0f;
  for (const std::u32string& line : lines) {
    float w = 0.0f;
    for (char32_t c : line) w += impl_->Get(impl_->Index(c), px, 0).advance;
    width = std::max(width, w * scale);
  }
  return {width, LineHeight(pixelSize) * lines.size()};
}

void Font::Layout(std::string_view utf8, glm::vec2 origin, const TextLayoutOptions& options, std::vector<GlyphQuad>& out) {
  FrameBudget::Scope meshing(FrameBudget::kText);
  if (!UsableSize(options.pixelSize)) {
    Debug::Log("Font: text pixel size must be positive");
    return;
  }
  int px = RasterSize(options.pixelSize);
  float scale = options.pixelSize / px;
  int outline64 = 0;
  // Converted to raster pixels, then to 1/64 pixel. At size 512 the scale is 2, so a 6 pixel
  // outline is stroked at 3 and becomes 192.
  if (std::isfinite(options.outlineWidth) && options.outlineWidth > 0.0f)
    outline64 = static_cast<int>(std::lround(std::min(options.outlineWidth / scale, kMaxOutline) * 64.0f));

  std::vector<std::u32string> lines = SplitLines(utf8);
  float lineHeight = LineHeight(options.pixelSize);
  float ascender = Ascender(options.pixelSize);
  float descender = Descender(options.pixelSize);
  float total = lineHeight * lines.size();
  float firstBaseline = origin.y;
  // Finds the first baseline, with y growing downwards. Take line height 40, ascender 30,
  // descender 8. Middle leaves out the gap of 2 after the last line: one line puts the baseline at
  // 30 - 38 / 2 = 11, so it spans -19 to 19. Bottom with two lines starts at -8 - 40 = -48, so the
  // last descender ends at the origin.
  switch (options.verticalAlign) {
    case TextVerticalAlign::Top: firstBaseline += ascender; break;
    case TextVerticalAlign::Middle: firstBaseline += ascender - (total - (lineHeight - ascender - descender)) * 0.5f; break;
    case TextVerticalAlign::Baseline: break;
    case TextVerticalAlign::Bottom: firstBaseline += -descender - (lines.size() - 1) * lineHeight; break;
  }

  // Fills wait here until the outlines of all lines are out; otherwise a glyph's outline would
  // cover the fill of its neighbour.
  std::vector<GlyphQuad> fills;
  const float inv = 1.0f / kPageSize;
  for (size_t li = 0; li < lines.size(); ++li) {
    std::vector<FT_UInt> indices;
    float width = 0.0f;
    // The line's width must be known before its first quad, since centre and right alignment move
    // the starting pen.
    for (char32_t c : lines[li]) {
      indices.push_back(impl_->Index(c));
      width += impl_->Get(indices.back(), px, 0).advance;
    }
    width *= scale;
    float penX = origin.x;
    if (options.align == TextAlign::Center) penX -= width * 0.5f;
    if (options.align == TextAlign::Right) penX -= width;
    float baseline = firstBaseline + li * lineHeight;
    for (FT_UInt index : indices) {
      // Pass 0 is the outline, pass 1 the fill. Without an outline only pass 1 runs.
      for (int pass = outline64 ? 0 : 1; pass < 2; ++pass) {
        const Glyph& g = impl_->Get(index, px, pass == 0 ? outline64 : 0);
        if (g.empty) continue;
        GlyphQuad q;
        // `top` counts upwards from the baseline: with baseline 100, top 24 and height 26 at scale
        // 1, the quad covers y 76 to 102.
        q.min = {penX + g.left * scale, baseline - g.top * scale};
        q.max = q.min + glm::vec2(g.w, g.h) * scale;
        q.uvMin = glm::vec2(g.x, g.y) * inv;
        q.uvMax = glm::vec2(g.x + g.w, g.y + g.h) * inv;
        q.page = g.page;
        q.outline = pass == 0;
        (pass == 0 ? out : fills).push_back(q);
      }
      // Outside the pass loop, so the pen moves once per glyph, empty ones included.
      penX += impl_->Get(index, px, 0).advance * scale;
    }
  }
  out.insert(out.end(), fills.begin(), fills.end());
}

// The returned quads stay valid until a Sweep drops their entry.
const std::vector<GlyphQuad>& TextLayoutCache::Get(Font& font, std::string_view utf8, glm::vec2 origin,
                                                   const TextLayoutOptions& options) {
  // The key holds every input of the layout, bit for bit, so a hit gives the same quads.
  const Font* fontKey = &font;
  const float numbers[4] = {origin.x, origin.y, options.pixelSize, options.outlineWidth};
  const int aligns[2] = {static_cast<int>(options.align), static_cast<int>(options.verticalAlign)};
  key_.assign(reinterpret_cast<const char*>(&fontKey), sizeof fontKey);
  key_.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
  key_.append(reinterpret_cast<const char*>(aligns), sizeof aligns);
  // The string comes last, after parts of fixed size, so two different inputs cannot run together
  // into the same key.
  key_.append(utf8);
  auto [it, fresh] = entries_.try_emplace(key_);
  it->second.used = true;
  if (fresh) font.Layout(utf8, origin, options, it->second.quads);
  return it->second.quads;
}

// Drops what was not asked for since the last call, then clears the marks. A text drawn in one
// frame only survives the next Sweep and goes at the one after.
void TextLayoutCache::Sweep() {
  std::erase_if(entries_, [](const auto& e) { return !e.second.used; });
  for (auto& [key, e] : entries_) e.used = false;
}

int Font::PageCount() const { return static_cast<int>(impl_->pages.size()); }
int Font::PageSize() const { return kPageSize; }

// An index out of range gives an empty vector. The reference holds only until the atlas gains a
// page.
const std::vector<uint8_t>& Font::PagePixels(int page) const {
  static const std::vector<uint8_t> none;
  if (page < 0 || page >= PageCount()) return none;
  return impl_->pages[page].pixels;
}

unsigned Font::PageTexture(int page) {
  if (page < 0 || page >= PageCount()) return 0;
  Page& p = impl_->pages[page];
  if (!p.texture || p.dirtyMax >= p.dirtyMin) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The first use uploads the whole page, which covers any rows marked so far, so the dirty range
  // is reset as well.
  if (!p.texture) {
    glGenTextures(1, &p.texture);
    glBindTexture(GL_TEXTURE_2D, p.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kPageSize, kPageSize, 0, GL_RED, GL_UNSIGNED_BYTE, p.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Stops at the 128 texel level; in smaller ones neighbouring glyphs would blend across their
    // padding.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 3);  // distant 3D text only
    glGenerateMipmap(GL_TEXTURE_2D);
    p.dirtyMin = kPageSize;
    p.dirtyMax = -1;
  } else if (p.dirtyMax >= p.dirtyMin) {
    glBindTexture(GL_TEXTURE_2D, p.texture);
    // Sends full rows only: a range of 3 to 29 is 26 rows. The mipmaps are rebuilt afterwards, or
    // distant text would keep the old coverage.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, p.dirtyMin, kPageSize, p.dirtyMax - p.dirtyMin, GL_RED, GL_UNSIGNED_BYTE,
                    &p.pixels[p.dirtyMin * kPageSize]);
    glGenerateMipmap(GL_TEXTURE_2D);
    p.dirtyMin = kPageSize;
    p.dirtyMax = -1;
  }
  return p.texture;
}

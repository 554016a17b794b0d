/*
 * Turns the graphics under the canvases into a flat list of draw commands in frame pixels, then
 * hands them to the renderer's UI drawing. Collect builds the list and needs neither renderer nor
 * font; Draw sets the screen size, loads the regular font, drops stale textures, and only then
 * collects and issues. Textures are made while drawing, when a sprite is first shown. Renderer,
 * fonts and textures are shared state of this file and last until Shutdown or a change of
 * renderer.
 */
#include "platform/ui/ui_renderer.h"

#include <map>
#include <unordered_map>

#include "platform/debug.h"
#include "platform/frame_budget.h"
#include "platform/game_object.h"
#include "platform/render/renderer.h"
#include "platform/render/text.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_walk.h"

namespace {

Renderer* g_renderer = nullptr;
Font* g_font = nullptr;
Font* g_bold = nullptr;
std::unique_ptr<Font> g_ownedFont, g_ownedBold;
// Set before a load is tried, so a missing font is not searched for again on each frame; Shutdown
// clears them.
bool g_fontTried = false, g_boldTried = false;

// The weak pointer does not keep the picture alive, and it shows when the address used as key no
// longer stands for the same image.
struct Texture {
  std::weak_ptr<const Image> pixels;
  TextureHandle handle;
};
std::map<const Image*, Texture> g_textures;

glm::vec4 Vec(Color c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }

void FreeTextures() {
  if (g_renderer)
    for (auto& [key, t] : g_textures) g_renderer->DestroyTexture(t.handle);
  g_textures.clear();
}

Font* RegularFont() {
  if (g_font) return g_font;
  if (!g_fontTried) {
    g_fontTried = true;
    g_ownedFont = Font::Load();
    if (!g_ownedFont) Debug::Log("UiRenderer: no font; texts are not drawn");
  }
  return g_ownedFont.get();
}

Font* BoldFont() {
  if (g_bold) return g_bold;
  if (!g_boldTried) {
    g_boldTried = true;
    FontOptions o;
    o.bold = true;
    g_ownedBold = Font::Load(o);
  }
  // A machine without a bold font still gets its bold texts, in the regular one.
  return g_ownedBold ? g_ownedBold.get() : RegularFont();
}

// A font that is already there: Collect never loads one.
Font* FontAtHand(bool bold) {
  // Until a bold font is there, bold texts are laid out with the regular one. FitFor compares the
  // font, so it lays them out anew once that changes.
  if (bold && (g_bold || g_ownedBold)) return g_bold ? g_bold : g_ownedBold.get();
  return g_font ? g_font : g_ownedFont.get();
}

TextureHandle TextureFor(const SpriteRef& sprite) {
  const Image* key = sprite->pixels.get();
  if (auto it = g_textures.find(key); it != g_textures.end()) {
    if (!it->second.pixels.expired()) return it->second.handle;
    g_renderer->DestroyTexture(it->second.handle);  // another picture now lives at that address
  }
  TextureHandle h = g_renderer->CreateTexture(*sprite->pixels);
  g_textures[key] = {sprite->pixels, h};
  return h;
}

void PurgeTextures() {
  for (auto it = g_textures.begin(); it != g_textures.end();) {
    if (it->second.pixels.expired()) {
      if (g_renderer) g_renderer->DestroyTexture(it->second.handle);
      it = g_textures.erase(it);
    } else {
      ++it;
    }
  }
}

void AddImage(const UiWalk::Node& n, const UiImage& img, std::vector<UiDrawCommand>& out) {
  const PixelRect& r = n.screenRect;
  if (!(r.width > 0) || !(r.height > 0)) return;
  UiDrawCommand c;
  c.source = n.gameObject;
  c.rect = r;
  Color col = img.color;
  const Color tint = img.tint();
  col = {col.r * tint.r, col.g * tint.g, col.b * tint.b, col.a * tint.a};
  if (img.sprite) {
    const Color s = img.sprite->color;
    col = {col.r * s.r, col.g * s.g, col.b * s.b, col.a * s.a};
  }
  c.colour = Vec(col, n.alpha);
  if (!(c.colour.a > 0)) return;
  c.cornerRadius = std::max(0.f, img.cornerRadius * n.scale);
  // A ring wins over a picture: the sprite's colour is already multiplied in, but its pixels are
  // not used.
  if (img.ringWidth > 0) {
    if (!(img.fillAmount > 0)) return;
    c.kind = UiDrawCommand::Kind::Ring;
    c.ringWidth = img.ringWidth * n.scale;
    c.fillAmount = std::min(img.fillAmount, 1.f);
    out.push_back(std::move(c));
    return;
  }
  if (img.sprite && img.sprite->pixels) {
    c.kind = UiDrawCommand::Kind::Sprite;
    c.sprite = img.sprite;
  }
  out.push_back(std::move(c));
}

void AddText(const UiWalk::Node& n, const Text& t, std::vector<UiDrawCommand>& out) {
  if (t.text.empty() || !(t.fontSize > 0)) return;
  UiDrawCommand c;
  c.kind = UiDrawCommand::Kind::Text;
  c.source = n.gameObject;
  c.rect = n.screenRect;
  const Color tint = t.tint();
  const Color col{t.color.r * tint.r, t.color.g * tint.g, t.color.b * tint.b, t.color.a * tint.a};
  c.colour = Vec(col, n.alpha);
  if (!(c.colour.a > 0)) return;
  c.bold = t.bold;
  c.style.pixelSize = t.fontSize * n.scale;
  c.style.colour = c.colour;
  if (t.outline && t.outlineWidth > 0) {
    c.style.outlineWidth = t.outlineWidth * n.scale;
    c.style.outlineColour = Vec(t.outlineColor, n.alpha * t.color.a);
  }
  const int a = static_cast<int>(t.alignment);
  // Relies on TextAnchor listing its values row by row, three to a row. MiddleRight is 5, so
  // column 2 and row 1; in a box at (100, 50) of 200 x 40 the anchor is (300, 70).
  const int column = a % 3, row = a / 3;
  const PixelRect& r = c.rect;
  c.style.align = column == 0 ? TextAlign::Left : column == 1 ? TextAlign::Center : TextAlign::Right;
  c.style.verticalAlign = row == 0 ? TextVerticalAlign::Top : row == 1 ? TextVerticalAlign::Middle : TextVerticalAlign::Bottom;
  c.anchor = {r.x + r.width * 0.5f * column, r.y + r.height * 0.5f * row};
  c.text = t.text;
  if (Font* f = FontAtHand(t.bold)) {
    const Text::Fitted& fitted = t.FitFor(*f, c.style.pixelSize, r.width, r.height);
    c.text = fitted.text;
    // The outline shrinks with the glyphs: from 40 to 30 pixels, a width of 4 becomes 3. It has to
    // come first, as the ratio needs the old pixelSize.
    if (fitted.pixelSize < c.style.pixelSize) {
      c.style.outlineWidth *= fitted.pixelSize / c.style.pixelSize;
      c.style.pixelSize = fitted.pixelSize;
    }
  }
  out.push_back(std::move(c));
}

}  // namespace

void UiRenderer::SetRenderer(Renderer* renderer) {
  if (renderer == g_renderer) return;
  // Must run before the pointer changes, since the handles belong to the old renderer.
  FreeTextures();
  g_renderer = renderer;
}

void UiRenderer::SetFont(Font* regular, Font* bold) {
  g_font = regular;
  g_bold = bold;
}

std::vector<UiDrawCommand> UiRenderer::Collect(int w, int h) {
  std::vector<UiDrawCommand> out;
  UiWalk::Visit(Vector2(w, h), [&](const UiWalk::Node& n) {
    for (Graphic* g : n.gameObject->GetComponents<Graphic>()) {
      if (!g->enabled()) continue;
      // A Graphic of another kind adds no command.
      if (auto* img = dynamic_cast<UiImage*>(g)) AddImage(n, *img, out);
      else if (auto* t = dynamic_cast<Text*>(g)) AddText(n, *t, out);
    }
  });
  return out;
}

void UiRenderer::Draw(int w, int h) {
  // Returning before SetScreenSize keeps the last real size for layout and hit tests.
  if (w <= 0 || h <= 0) return;  // a minimised window
  FrameBudget::Scope layout(FrameBudget::kUiLayout);
  Canvas::SetScreenSize(Vector2(w, h));
  if (!g_renderer) return;
  // Called for its loading: Collect uses only a font at hand, and without one the first frame's
  // texts would come out unwrapped.
  RegularFont();
  PurgeTextures();
  UiDraw& ui = g_renderer->Ui();
  for (const UiDrawCommand& c : Collect(w, h)) {
    switch (c.kind) {
      case UiDrawCommand::Kind::Rect: ui.Rect(c.rect, c.colour, c.cornerRadius); break;
      case UiDrawCommand::Kind::Ring: ui.Ring(c.rect, c.colour, c.ringWidth, c.fillAmount); break;
      case UiDrawCommand::Kind::Sprite: ui.Image(c.rect, TextureFor(c.sprite), c.colour, c.sprite->uv, c.cornerRadius); break;
      case UiDrawCommand::Kind::Text:
        if (Font* f = c.bold ? BoldFont() : RegularFont()) ui.Text(*f, c.text, c.anchor, c.style);
        break;
    }
  }
}

void UiRenderer::Shutdown() {
  // Needs g_renderer, so it comes before the reset. With the tried flags cleared at the end, a
  // later Draw can load fonts again.
  FreeTextures();
  g_renderer = nullptr;
  g_font = g_bold = nullptr;
  g_ownedFont.reset();
  g_ownedBold.reset();
  g_fontTried = g_boldTried = false;
}

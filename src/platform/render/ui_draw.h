#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/render/render_types.h"

class Font;
namespace gl_util {
struct GlState;
}

struct TextStyle {
  float pixelSize = 32.0f;
  glm::vec4 colour{1.0f};  // sRGB with alpha
  TextAlign align = TextAlign::Left;
  TextVerticalAlign verticalAlign = TextVerticalAlign::Top;
  float outlineWidth = 0.0f;  // pixels
  glm::vec4 outlineColour{0.0f, 0.0f, 0.0f, 1.0f};
};

// Screen-space drawing in frame pixels (origin top-left, y down), queued during a frame and
// drawn over the 3D scene in the order given. Colours are sRGB with alpha. Get it from
// Renderer::Ui(); it is flushed by Renderer::EndFrame.
class UiDraw {
 public:
  ~UiDraw();
  UiDraw(const UiDraw&) = delete;
  UiDraw& operator=(const UiDraw&) = delete;

  // Frame size in pixels, as given to Renderer::BeginFrame.
  glm::vec2 Size() const;

  void Rect(const PixelRect& rect, const glm::vec4& colour, float cornerRadius = 0.0f);
  // A ring of `width` pixels inside the largest circle that fits `rect`; `fill` (0..1) draws
  // that share of it clockwise from the top.
  void Ring(const PixelRect& rect, const glm::vec4& colour, float width, float fill = 1.0f);
  // `uv` is (u0, v0, u1, v1) with v0 at the image's top row.
  void Image(const PixelRect& rect, TextureHandle texture, const glm::vec4& tint = glm::vec4(1.0f),
             const glm::vec4& uv = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f), float cornerRadius = 0.0f);
  // `position` is the anchor that the alignment refers to.
  void Text(Font& font, std::string_view utf8, glm::vec2 position, const TextStyle& style);

  // Limits later drawing to a rectangle (intersected with the current one) until PopClip.
  void PushClip(const PixelRect& rect);
  void PopClip();

  size_t QuadCount() const;

 private:
  friend class Renderer;
  UiDraw();
  bool Init(gl_util::GlState& gl);  // the renderer's GL state, which the drawing shares
  void Begin(glm::ivec2 frameSize);
  struct Flushed {
    int drawCalls = 0;
    size_t uploadedBytes = 0;
  };
  Flushed Flush();  // draws the queue into the bound framebuffer
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::function<unsigned(TextureHandle)> resolveTexture_;
};

/*
 * Queues 2D shapes, images and text as quads in one vertex list and draws them with a single
 * shader. Begin resets the queue, the drawing calls append through Impl::Quad, and Flush uploads
 * the vertices and issues one draw per batch. Depth testing is off, so the order of the calls
 * decides what lies on top. Positions are frame pixels with y downwards; the vertex shader
 * converts them. Init must have succeeded before a Flush that has something to draw.
 */
#include "platform/render/ui_draw.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "gl_util.h"
#include "platform/render/text.h"

namespace {

// Maps pixels to clip space and flips y: in a frame 720 high, y 0 becomes 1 and y 720 becomes -1.
// aShape is flat because it is the same at all corners of a quad.
const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec4 aShape;  // half size, corner radius, mode
uniform vec2 uFrame;
out vec2 vUv;
out vec4 vColour;
out vec2 vLocal;
flat out vec4 vShape;
void main() {
  vUv = aUv;
  vColour = aColour;
  vLocal = aLocal;
  vShape = aShape;
  gl_Position = vec4(aPos.x / uFrame.x * 2.0 - 1.0, 1.0 - aPos.y / uFrame.y * 2.0, 0.0, 1.0);
}
)";

// The mode picks the look: 0 plain colour, 1 image times tint, 2 glyph coverage in the red
// channel, 3 ring. For a ring of outer radius 20 and width 4, alpha is full from 16.5 to 19.5 and
// fades to nothing at 15.5 and 20.5. A share of 0.25 leaves the quarter from the top to the right.
// A corner radius of 0 skips the edge smoothing.
const char* kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColour;
in vec2 vLocal;
flat in vec4 vShape;
uniform sampler2D uTexture;
out vec4 oColour;
void main() {
  vec4 c = vColour;
  int mode = int(vShape.w + 0.5);
  if (mode == 1) c *= texture(uTexture, vUv);
  else if (mode == 2) c.a *= texture(uTexture, vUv).r;
  float r = vShape.z;
  if (mode == 3) {
    // A ring: z is its width, uv.x the share drawn clockwise from the top (y runs down).
    float outer = min(vShape.x, vShape.y);
    float d = length(vLocal);
    c.a *= clamp(outer - d + 0.5, 0.0, 1.0) * clamp(d - (outer - r) + 0.5, 0.0, 1.0);
    float turn = atan(vLocal.x, -vLocal.y) / 6.2831853;
    if (turn < 0.0) turn += 1.0;
    if (turn > vUv.x) discard;
    r = 0.0;
  }
  if (r > 0.0) {
    // Signed distance to the rounded rectangle, one pixel of smoothing at the edge.
    vec2 q = abs(vLocal) - vShape.xy + vec2(r);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    c.a *= clamp(0.5 - d, 0.0, 1.0);
  }
  if (c.a <= 0.0) discard;
  oColour = c;
}
)";

// 14 floats without padding, which lets Flush compare whole arrays with memcmp. The attribute
// setup in Init must follow any change here.
struct Vertex {
  glm::vec2 pos;
  glm::vec2 uv;
  glm::vec4 colour;
  glm::vec2 local;
  glm::vec4 shape;
};

struct Clip {
  bool on = false;
  int x = 0, y = 0, w = 0, h = 0;  // frame pixels, top-left origin
  bool operator==(const Clip&) const = default;
};

// A run of vertices drawn with one texture and one clip; first and count are in vertices, six per
// quad.
struct Batch {
  unsigned texture = 0;  // 0 while only shapes that sample no texture are in it
  Clip clip;
  int first = 0;
  int count = 0;
};

// Quad's own size test lets NaN through, since every comparison with NaN is false, so rectangles
// are checked before they get there.
bool Finite(const PixelRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

struct UiDraw::Impl {
  GLuint program = 0, vao = 0, vbo = 0, whiteTexture = 0;
  gl_util::GlState* gl = nullptr;
  gl_util::UniformCache uniforms;
  size_t vboBytes = 0;  // the buffer's size: it only grows
  glm::ivec2 frame{1, 1};
  std::vector<Vertex> vertices;
  std::vector<Batch> batches;
  std::vector<Clip> clips;
  size_t quads = 0;
  // What the vertex buffer holds: a frame that queues the same vertices uploads nothing.
  std::vector<Vertex> uploaded;
  TextLayoutCache layouts;  // entries unused for a frame go

  Clip CurrentClip() const { return clips.empty() ? Clip{} : clips.back(); }

  // texture 0: a shape that samples none (a plain or rounded rectangle, a ring). Those join the
  // batch before them whatever its texture, so a panel of boxes and labels is one draw: the
  // quads still go out in order, which is all that blending needs.
  void Quad(glm::vec2 a, glm::vec2 b, glm::vec2 uvA, glm::vec2 uvB, const glm::vec4& colour, float radius, int mode,
            unsigned texture) {
    if (b.x <= a.x || b.y <= a.y) return;
    Clip clip = CurrentClip();
    if (clip.on && (clip.w <= 0 || clip.h <= 0)) return;
    // A box, a label on texture 5 and another box make one batch, which takes texture 5 when the
    // label joins. An image with texture 7 then starts a second.
    const bool joins = !batches.empty() && batches.back().clip == clip &&
                       (texture == 0 || batches.back().texture == 0 || batches.back().texture == texture);
    if (!joins) batches.push_back({texture, clip, static_cast<int>(vertices.size()), 0});
    else if (texture != 0) batches.back().texture = texture;
    glm::vec2 half = (b - a) * 0.5f, centre = (a + b) * 0.5f;
    // Half the shorter side is the most a corner can take: a 100 by 20 box with radius 30 gets 10,
    // a pill shape.
    radius = std::clamp(radius, 0.0f, std::min(half.x, half.y));
    glm::vec4 shape(half, radius, static_cast<float>(mode));
    // `local` is the offset from the quad's centre, from which the fragment shader measures its
    // distances to edges.
    auto v = [&](float x, float y, float u, float w) {
      glm::vec2 p(x, y);
      vertices.push_back({p, {u, w}, colour, p - centre, shape});
    };
    v(a.x, a.y, uvA.x, uvA.y);
    v(b.x, a.y, uvB.x, uvA.y);
    v(b.x, b.y, uvB.x, uvB.y);
    v(a.x, a.y, uvA.x, uvA.y);
    v(b.x, b.y, uvB.x, uvB.y);
    v(a.x, b.y, uvA.x, uvB.y);
    batches.back().count += 6;
    ++quads;
  }
};

UiDraw::UiDraw() : impl_(std::make_unique<Impl>()) {}

UiDraw::~UiDraw() {
  if (!SDL_GL_GetCurrentContext()) return;  // the objects went with the context
  if (impl_->program) glDeleteProgram(impl_->program);
  if (impl_->vbo) glDeleteBuffers(1, &impl_->vbo);
  if (impl_->vao) glDeleteVertexArrays(1, &impl_->vao);
  if (impl_->whiteTexture) glDeleteTextures(1, &impl_->whiteTexture);
}

// Needs a current GL context. `gl` is kept by pointer and must outlive this object. False when the
// shader does not build.
bool UiDraw::Init(gl_util::GlState& gl) {
  Impl& m = *impl_;
  m.gl = &gl;
  m.program = gl_util::BuildProgram("ui", kUiVertex, kUiFragment);
  if (!m.program) return false;
  m.uniforms = gl_util::UniformCache(m.program);
  gl.UseProgram(m.program);
  m.uniforms.Int("uTexture", 0);
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  gl.BindVao(m.vao);
  gl.BindArrayBuffer(m.vbo);
  const GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, colour)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, local)));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, shape)));
  const uint8_t white[4] = {255, 255, 255, 255};
  gl.ForgetBindings();
  glGenTextures(1, &m.whiteTexture);
  glBindTexture(GL_TEXTURE_2D, m.whiteTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return true;
}

// Starts a frame, and must come before its drawing calls. The sweep drops text layouts that the
// frame before did not use.
void UiDraw::Begin(glm::ivec2 frameSize) {
  impl_->layouts.Sweep();
  // At least 1 by 1, because the vertex shader divides by the size.
  impl_->frame = glm::max(frameSize, glm::ivec2(1));
  impl_->vertices.clear();
  impl_->batches.clear();
  if (!impl_->clips.empty()) {
    Debug::Log("UiDraw: PushClip without PopClip in the last frame");
    impl_->clips.clear();
  }
  impl_->quads = 0;
}

glm::vec2 UiDraw::Size() const { return glm::vec2(impl_->frame); }
// Quads queued since Begin; Flush leaves the count alone.
size_t UiDraw::QuadCount() const { return impl_->quads; }

void UiDraw::Rect(const PixelRect& r, const glm::vec4& colour, float cornerRadius) {
  if (!Finite(r)) return;
  impl_->Quad({r.x, r.y}, {r.x + r.width, r.y + r.height}, {0, 0}, {1, 1}, colour,
              std::isfinite(cornerRadius) ? cornerRadius : 0.0f, 0, 0);
}

void UiDraw::Ring(const PixelRect& r, const glm::vec4& colour, float width, float fill) {
  if (!Finite(r) || !std::isfinite(width) || !std::isfinite(fill) || width <= 0 || fill <= 0) return;
  // The share travels in uv.x, equal at all corners so it stays constant across the quad, and the
  // width takes the place of the corner radius.
  fill = std::min(fill, 1.0f);
  // The quad's radius clamp would cut the width to the half size: a ring is never wider than that.
  impl_->Quad({r.x, r.y}, {r.x + r.width, r.y + r.height}, {fill, 0}, {fill, 1}, colour, width, 3, 0);
}

// `uv` holds the first corner in x, y and the opposite one in z, w.
void UiDraw::Image(const PixelRect& r, TextureHandle texture, const glm::vec4& tint, const glm::vec4& uv, float cornerRadius) {
  if (!Finite(r)) return;
  unsigned name = resolveTexture_ && texture ? resolveTexture_(texture) : 0;
  if (!name) {  // a missing image shows as its tint, so layouts stay visible
    Rect(r, tint, cornerRadius);
    return;
  }
  impl_->Quad({r.x, r.y}, {r.x + r.width, r.y + r.height}, {uv.x, uv.y}, {uv.z, uv.w}, tint,
              std::isfinite(cornerRadius) ? cornerRadius : 0.0f, 1, name);
}

void UiDraw::Text(Font& font, std::string_view utf8, glm::vec2 position, const TextStyle& style) {
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
  Impl& m = *impl_;
  const TextLayoutOptions layout{style.pixelSize, style.align, style.verticalAlign, style.outlineWidth};
  const std::vector<GlyphQuad>& quads = m.layouts.Get(font, utf8, position, layout);
  // Pages are asked for every frame: a page that gained glyphs uploads them then.
  int page = -1;
  unsigned texture = 0;
  for (const GlyphQuad& q : quads) {
    // The layout has already put its glyphs into the atlas, so the page is uploaded with all of
    // them. It is asked for again only when the page changes between quads.
    if (q.page != page) texture = font.PageTexture(page = q.page);
    m.Quad(q.min, q.max, q.uvMin, q.uvMax, q.outline ? style.outlineColour : style.colour, 0.0f, 2, texture);
  }
}

void UiDraw::PushClip(const PixelRect& r) {
  Clip c;
  c.on = true;
  // Rounded outwards, so partly covered pixels stay visible: x 10.4 with width 20.2 becomes 10 to
  // 31, a width of 21.
  c.x = static_cast<int>(std::floor(r.x));
  c.y = static_cast<int>(std::floor(r.y));
  c.w = static_cast<int>(std::ceil(r.x + r.width)) - c.x;
  c.h = static_cast<int>(std::ceil(r.y + r.height)) - c.y;
  if (!Finite(r)) c.w = c.h = 0;
  Clip outer = impl_->CurrentClip();
  if (outer.on) {
    // A nested clip can only shrink the outer one: 80 to 130 inside 0 to 100 leaves 80 to 100.
    // Clips that do not meet get size 0, and Quad then drops whatever is drawn in them.
    int x0 = std::max(c.x, outer.x), y0 = std::max(c.y, outer.y);
    int x1 = std::min(c.x + c.w, outer.x + outer.w), y1 = std::min(c.y + c.h, outer.y + outer.h);
    c = {true, x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }
  impl_->clips.push_back(c);
}

void UiDraw::PopClip() {
  if (impl_->clips.empty()) {
    Debug::Log("UiDraw: PopClip without PushClip");
    return;
  }
  impl_->clips.pop_back();
}

// Draws and empties the queue, so more can be queued and flushed before the next Begin. Open clips
// stay in force. Returns the draw calls made and the bytes uploaded.
UiDraw::Flushed UiDraw::Flush() {
  Impl& m = *impl_;
  Flushed done;
  if (m.batches.empty()) return done;
  gl_util::GlState& gl = *m.gl;
  gl.DepthTest(false);
  gl.DepthWrite(false);
  gl.Cull(false);
  gl.Blend(true);
  gl.Viewport(0, 0, m.frame.x, m.frame.y);
  gl.UseProgram(m.program);
  m.uniforms.Vec2("uFrame", glm::vec2(m.frame));
  gl.BindVao(m.vao);
  gl.BindArrayBuffer(m.vbo);
  const size_t bytes = m.vertices.size() * sizeof(Vertex);
  // The sizes are compared first, so memcmp reads no further than either array.
  if (m.vertices.size() != m.uploaded.size() || std::memcmp(m.vertices.data(), m.uploaded.data(), bytes) != 0) {
    if (bytes > m.vboBytes) {  // made again only to grow
      // Doubling keeps a slowly growing UI from reallocating each frame: going from 100 quads
      // (33600 bytes) to 101 makes room for 200. The old contents are lost, but all vertices are
      // sent right after.
      m.vboBytes = std::max(bytes, m.vboBytes * 2);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vboBytes), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), m.vertices.data());
    m.uploaded = m.vertices;
    done.uploadedBytes = bytes;
  }
  for (const Batch& b : m.batches) {
    // With a frame height of 720, a clip at y 100 and 50 high gets its lower edge at 720 - 150 =
    // 570.
    gl.Scissor(b.clip.on);
    // GL counts rows from the bottom.
    if (b.clip.on) gl.ScissorBox(b.clip.x, m.frame.y - (b.clip.y + b.clip.h), b.clip.w, b.clip.h);
    // A batch of plain shapes does not sample, but the shader's sampler still gets a valid
    // texture.
    gl.BindTexture(b.texture ? b.texture : m.whiteTexture);
    glDrawArrays(GL_TRIANGLES, b.first, b.count);
    ++done.drawCalls;
  }
  gl.Scissor(false);  // the scene's clears must reach the whole target
  m.vertices.clear();
  m.batches.clear();
  return done;
}

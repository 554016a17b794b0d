#pragma once
#ifndef RAGBRAWL_PLATFORM_INTERNAL
#error "a platform-internal header: only the platform library, its tests and the benchmarks reach it"
#endif
// Internal to the renderer's .cpp files: small helpers over raw GL. Not for game code.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>  // WebGL2
#else
#include <epoxy/gl.h>
#endif

#include <string>
#include <unordered_map>

#include <glm/glm.hpp>

namespace gl_util {

// A context is current and speaks the GL the shaders are written for: OpenGL 3.3 core on the
// desktop, OpenGL ES 3.0 (WebGL2) in the browser.
bool ContextReady();

// Compiles and links a program; 0 with a log line naming `label` on failure. Sources are written
// as "#version 330 core"; on OpenGL ES that line becomes the ES version with default precisions.
GLuint BuildProgram(const char* label, const char* vertexSource, const char* fragmentSource);

inline GLint Uniform(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

// sRGB 0..1 to linear light.
glm::vec3 ToLinear(const glm::vec3& srgb);

// GL state as last set by the renderer and the UI drawing, kept from frame to frame: in the
// browser every GL call is a crossing into JavaScript and a command for the GPU process, so a
// setting that is already in place costs nothing. -1 is unknown: code that changes a binding
// behind the cache's back (making textures, targets, font pages, reading pixels) calls
// ForgetBindings. `changes` counts the programs, textures, vertex arrays and switches set.
struct GlState {
  int program = -1, texture = -1, vao = -1, arrayBuffer = -1, readFbo = -1, drawFbo = -1;
  int cull = -1, blend = -1, depthTest = -1, depthWrite = -1, depthFunc = -1, polygonOffset = -1, scissor = -1;
  glm::ivec4 viewport{-1}, scissorBox{-1};
  glm::vec4 clearColour{-1.0f};
  int changes = 0;

  void ForgetBindings() { texture = vao = arrayBuffer = readFbo = drawFbo = -1; }

  void UseProgram(GLuint p) { Set(program, static_cast<int>(p), [&] { glUseProgram(p); }); }
  void BindTexture(GLuint t) { Set(texture, static_cast<int>(t), [&] { glBindTexture(GL_TEXTURE_2D, t); }); }
  void BindVao(GLuint v) {
    Set(vao, static_cast<int>(v), [&] { glBindVertexArray(v); });
  }
  void BindArrayBuffer(GLuint b) {
    if (arrayBuffer != static_cast<int>(b)) glBindBuffer(GL_ARRAY_BUFFER, b);
    arrayBuffer = static_cast<int>(b);
  }
  void BindFramebuffer(GLuint fbo) {
    if (readFbo == static_cast<int>(fbo) && drawFbo == readFbo) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    readFbo = drawFbo = static_cast<int>(fbo);
  }
  void BindReadFramebuffer(GLuint fbo) {
    if (readFbo != static_cast<int>(fbo)) glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    readFbo = static_cast<int>(fbo);
  }
  void BindDrawFramebuffer(GLuint fbo) {
    if (drawFbo != static_cast<int>(fbo)) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    drawFbo = static_cast<int>(fbo);
  }
  void Cull(bool on) { Set(cull, on, [&] { Toggle(GL_CULL_FACE, on); }); }
  void Blend(bool on) { Set(blend, on, [&] { Toggle(GL_BLEND, on); }); }
  void DepthTest(bool on) { Set(depthTest, on, [&] { Toggle(GL_DEPTH_TEST, on); }); }
  void DepthWrite(bool on) { Set(depthWrite, on, [&] { glDepthMask(on ? GL_TRUE : GL_FALSE); }); }
  void PolygonOffset(bool on) { Set(polygonOffset, on, [&] { Toggle(GL_POLYGON_OFFSET_FILL, on); }); }
  void Scissor(bool on) { Set(scissor, on, [&] { Toggle(GL_SCISSOR_TEST, on); }); }
  void DepthFunc(GLenum f) {
    if (depthFunc != static_cast<int>(f)) glDepthFunc(f);
    depthFunc = static_cast<int>(f);
  }
  void Viewport(int x, int y, int w, int h) {
    const glm::ivec4 v(x, y, w, h);
    if (viewport != v) glViewport(x, y, w, h);
    viewport = v;
  }
  void ScissorBox(int x, int y, int w, int h) {
    const glm::ivec4 v(x, y, w, h);
    if (scissorBox != v) glScissor(x, y, w, h);
    scissorBox = v;
  }
  void ClearColour(const glm::vec4& c) {
    if (clearColour != c) glClearColor(c.r, c.g, c.b, c.a);
    clearColour = c;
  }

 private:
  static void Toggle(GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); }
  template <class F>
  void Set(int& slot, int value, F&& apply) {
    if (slot == value) return;
    slot = value;
    apply();
    ++changes;
  }
};

// Uniform values of one program as last set: a value already in place costs no call. Names are
// looked up once, keyed by the literal's address (a literal spelled in two places takes two).
class UniformCache {
 public:
  explicit UniformCache(GLuint program = 0) : program_(program) {}
  void Int(const char* name, int v) {
    if (Slot* s = Changed(name, &v, sizeof v)) glUniform1i(s->location, v);
  }
  void Float(const char* name, float v) {
    if (Slot* s = Changed(name, &v, sizeof v)) glUniform1f(s->location, v);
  }
  void Vec2(const char* name, const glm::vec2& v) {
    if (Slot* s = Changed(name, &v, sizeof v)) glUniform2f(s->location, v.x, v.y);
  }
  void Vec3(const char* name, const glm::vec3& v) {
    if (Slot* s = Changed(name, &v, sizeof v)) glUniform3fv(s->location, 1, &v.x);
  }
  void Mat4(const char* name, const glm::mat4& v) {
    if (Slot* s = Changed(name, &v, sizeof v)) glUniformMatrix4fv(s->location, 1, GL_FALSE, &v[0][0]);
  }

 private:
  struct Slot {
    GLint location = -1;
    bool set = false;
    unsigned char value[64];
  };
  Slot* Changed(const char* name, const void* value, size_t bytes);
  GLuint program_;
  std::unordered_map<const char*, Slot> slots_;
};

}  // namespace gl_util

/*
 * Compiles and links shader programs, checks that the current GL context is recent enough, and
 * spares GL uniform values it already holds. BuildProgram sends both stages through Compile, which
 * adapts desktop GLSL for the browser, and gives 0 after logging when a stage or the link fails.
 * UniformCache remembers locations and last bytes for one program.
 */
#include "gl_util.h"

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/debug.h"

namespace gl_util {

namespace {
#ifdef __EMSCRIPTEN__
// Matched as an exact prefix, newline included: a source that opens in another way goes to GL
// unchanged.
constexpr std::string_view kDesktopVersion = "#version 330 core\n";
constexpr const char* kEsVersion = "#version 300 es\n";
constexpr const char* kEsPrecision =
    "precision highp float;\nprecision highp int;\nprecision highp sampler2D;\nprecision highp sampler2DShadow;\n";
#endif

GLuint Compile(const char* label, GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
#ifdef __EMSCRIPTEN__
  std::string es(source);
  if (es.starts_with(kDesktopVersion)) {
    // #extension lines must come before the precisions, the first statements.
    size_t end = kDesktopVersion.size();
    // Moves end past each #extension line that directly follows the version, so those lines stay
    // ahead of the precisions. With no such line, end stays just after the version.
    for (size_t line; es.compare(end, 10, "#extension") == 0 && (line = es.find('\n', end)) != std::string::npos;)
      end = line + 1;
    es = kEsVersion + es.substr(kDesktopVersion.size(), end - kDesktopVersion.size()) + kEsPrecision + es.substr(end);
  }
  source = es.c_str();
#endif
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one zeroed byte, so an empty log still reads as a terminated string.
    std::vector<char> log(static_cast<size_t>(length > 1 ? length : 1));
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    Debug::Log(std::string("Renderer: shader ") + label + (type == GL_VERTEX_SHADER ? " (vertex)" : " (fragment)") +
               " does not compile: " + log.data());
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}
}  // namespace

bool ContextReady() {
  if (!SDL_GL_GetCurrentContext()) return false;
#ifdef __EMSCRIPTEN__
  return true;  // the page links against WebGL2 only
#else
  return epoxy_gl_version() >= 33;
#endif
}

GLuint BuildProgram(const char* label, const char* vertexSource, const char* fragmentSource) {
  GLuint vs = Compile(label, GL_VERTEX_SHADER, vertexSource);
  GLuint fs = Compile(label, GL_FRAGMENT_SHADER, fragmentSource);
  // Both stages are compiled before this test, so one run logs the errors of both.
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<size_t>(length > 1 ? length : 1));
    glGetProgramInfoLog(program, length, nullptr, log.data());
    Debug::Log(std::string("Renderer: shader ") + label + " does not link: " + log.data());
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

UniformCache::Slot* UniformCache::Changed(const char* name, const void* value, size_t bytes) {
  auto [it, fresh] = slots_.try_emplace(name);
  Slot& s = it->second;
  if (fresh) s.location = glGetUniformLocation(program_, name);
  // A location of -1 (no such uniform) is remembered too, so the name is looked up once. A
  // returned slot is already marked as sent, so the caller has to send it.
  if (s.location < 0 || (s.set && std::memcmp(s.value, value, bytes) == 0)) return nullptr;
  std::memcpy(s.value, value, bytes);
  s.set = true;
  return &s;
}

// sRGB to linear for each channel: 0.5 becomes about 0.214. Negatives become 0, values above 1 are
// not capped.
glm::vec3 ToLinear(const glm::vec3& c) {
  auto f = [](float v) {
    v = v < 0.0f ? 0.0f : v;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
  };
  return {f(c.x), f(c.y), f(c.z)};
}

}  // namespace gl_util

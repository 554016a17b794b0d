/*
 * Builds GL shader programs from source and converts sRGB colours to linear. BuildProgram compiles
 * both stages through Compile, links them and hands the program to the caller, who then owns it. A
 * result of 0 means failure at either level, with the driver's message already logged. A GL
 * context must be current.
 */
#include "gl_util.h"

#include <cmath>
#include <vector>

#include "platform/debug.h"

namespace gl_util {

namespace {
GLuint Compile(const char* label, GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one zeroed byte, so `log.data()` is a valid string even when the driver reports no
    // message.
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

GLuint BuildProgram(const char* label, const char* vertexSource, const char* fragmentSource) {
  GLuint vs = Compile(label, GL_VERTEX_SHADER, vertexSource);
  GLuint fs = Compile(label, GL_FRAGMENT_SHADER, fragmentSource);
  // Tested only after both stages were compiled, so one run logs the errors of both.
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // GL keeps an attached shader until its program is deleted, so our handles can go now, whether
  // or not the link worked.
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

// The sRGB curve per channel, straight near black and a power above: 0.5 becomes about 0.214.
// Negative input counts as 0; values above 1 are not cut.
glm::vec3 ToLinear(const glm::vec3& c) {
  auto f = [](float v) {
    v = v < 0.0f ? 0.0f : v;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
  };
  return {f(c.x), f(c.y), f(c.z)};
}

}  // namespace gl_util

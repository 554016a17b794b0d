#pragma once
#ifndef RAGBRAWL_PLATFORM_INTERNAL
#error "a platform-internal header: only the platform library, its tests and the benchmarks reach it"
#endif
// Internal to the renderer's .cpp files: small helpers over raw GL. Not for game code.
#include <epoxy/gl.h>

#include <string>

#include <glm/glm.hpp>

namespace gl_util {

// Compiles and links a program; 0 with a log line naming `label` on failure.
GLuint BuildProgram(const char* label, const char* vertexSource, const char* fragmentSource);

inline GLint Uniform(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

// sRGB 0..1 to linear light.
glm::vec3 ToLinear(const glm::vec3& srgb);

}  // namespace gl_util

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

}  // namespace gl_util

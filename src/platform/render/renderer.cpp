#include "platform/render/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/debug.h"
#include "gl_util.h"
#include "platform/render/text.h"

namespace {

// Tone shoulder and sRGB encoding shared by every lit output.
const char* kEncode = R"(
uniform float uExposure;
vec3 Encode(vec3 c) {
  c = max(c * uExposure, 0.0);
  // Highlights roll off above 0.8 instead of clipping to flat white.
  vec3 over = max(c - 0.8, 0.0);
  c = min(c, 0.8) + 0.2 * (1.0 - exp(-over / 0.2));
  vec3 lo = c * 12.92;
  vec3 hi = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;
  return mix(lo, hi, step(0.0031308, c));
}
)";

const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMat * aNormal;
  vUv = aUv;
  gl_Position = uViewProj * w;
}
)";

const char* kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColour;
uniform vec3 uEmission;
uniform float uSmoothness;
uniform float uMetallic;
uniform int uHasTexture;
uniform int uUnlit;
uniform int uReceiveShadows;
uniform sampler2D uTexture;
uniform sampler2DShadow uShadowMap;
uniform vec3 uCameraPos;
uniform vec3 uToLight;
uniform vec3 uLightColour;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uFogColour;
uniform int uFogOn;
uniform vec2 uFogRange;
uniform float uRim;
uniform int uShadowOn;
uniform mat4 uLightViewProj;
uniform float uShadowTexelWorld;
uniform float uShadowTexel;
uniform float uShadowStrength;
uniform vec3 uShadowCentre;
uniform float uShadowRadius;
out vec4 oColour;

float ShadowFactor(vec3 n, float ndl) {
  if (uShadowOn == 0 || uReceiveShadows == 0) return 1.0;
  // Push the lookup off the surface, more at grazing light where acne starts.
  float grazing = sqrt(clamp(1.0 - ndl * ndl, 0.0, 1.0));
  vec3 p = vWorld + n * uShadowTexelWorld * (0.8 + 2.0 * grazing);
  vec3 s = (uLightViewProj * vec4(p, 1.0)).xyz * 0.5 + 0.5;
  if (s.z >= 1.0) return 1.0;
  float sum = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x)
      sum += texture(uShadowMap, vec3(s.xy + vec2(x, y) * uShadowTexel * 1.25, s.z));
  sum /= 9.0;
  float fade = smoothstep(uShadowRadius * 0.8, uShadowRadius, distance(vWorld, uShadowCentre));
  return mix(sum, 1.0, fade);
}

void main() {
  vec4 base = uColour;
  if (uHasTexture != 0) base *= texture(uTexture, vUv);
  vec3 colour;
  if (uUnlit != 0) {
    colour = base.rgb + uEmission;
  } else {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = normalize(uCameraPos - vWorld);
    float ndl = dot(n, uToLight);
    float shadow = ShadowFactor(n, ndl);
    float direct = max(ndl, 0.0) * mix(1.0, shadow, uShadowStrength);
    vec3 hemi = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    vec3 albedo = base.rgb * (1.0 - 0.75 * uMetallic);
    vec3 h = normalize(uToLight + v);
    float power = exp2(2.0 + 9.0 * uSmoothness);
    vec3 specColour = mix(vec3(0.04), base.rgb, uMetallic);
    vec3 highlight = specColour * pow(max(dot(n, h), 0.0), power) * (power + 8.0) / 25.1327;
    float rim = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 3.0) * uRim;
    colour = albedo * hemi + (albedo + highlight) * uLightColour * direct + uAmbientSky * rim * (0.5 + 0.5 * max(n.y, 0.0)) +
             uEmission;
  }
  if (uFogOn != 0) {
    float f = smoothstep(uFogRange.x, uFogRange.y, distance(uCameraPos, vWorld));
    colour = mix(colour, uFogColour, f);
  }
  oColour = vec4(Encode(colour), base.a);
}
)";

const char* kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uLightMvp;
void main() { gl_Position = uLightMvp * vec4(aPos, 1.0); }
)";

const char* kShadowFragment = R"(#version 330 core
void main() {}
)";

const char* kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
  // One triangle covering the screen, on the far plane.
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uToLight;
uniform vec3 uSunColour;
out vec4 oColour;
void main() {
  vec4 w = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(w.xyz / w.w - uCameraPos);
  float y = dir.y;
  vec3 c = y >= 0.0 ? mix(uHorizon, uTop, pow(clamp(y, 0.0, 1.0), 0.6))
                    : mix(uHorizon, uGround, smoothstep(0.0, 0.3, -y));
  float sd = max(dot(dir, uToLight), 0.0);
  c += uSunColour * (pow(sd, 1200.0) * 4.0 + pow(sd, 20.0) * 0.1);
  oColour = vec4(Encode(c), 1.0);
}
)";

const char* kTextVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColour;
void main() {
  vUv = aUv;
  vColour = aColour;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kTextFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColour;
uniform sampler2D uAtlas;
out vec4 oColour;
void main() {
  float a = vColour.a * texture(uAtlas, vUv).r;
  if (a < 0.004) discard;
  oColour = vec4(vColour.rgb, a);
}
)";

constexpr float kText3DRaster = 64.0f;  // pixel size that world text is rasterised at

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ebo = 0;
  GLsizei indexCount = 0;
  size_t vboBytes = 0, eboBytes = 0;
  MeshBounds bounds;
};

struct Draw {
  const GpuMesh* mesh;
  glm::mat4 model;
  DrawMaterial material;
  glm::vec3 centre;
  float radius;
  float depth;
};

struct TextItem {
  std::vector<GlyphQuad> quads;
  std::vector<unsigned> textures;
  glm::vec3 position;
  Text3DStyle style;
  float depth = 0.0f;
};

struct TextVertex {
  glm::vec3 pos;
  glm::vec2 uv;
  glm::vec4 colour;
};

struct Plane {
  glm::vec3 n;
  float d;
};

// The six planes of a clip matrix, pointing inwards.
void ExtractPlanes(const glm::mat4& m, Plane out[6]) {
  glm::vec4 rows[4];
  for (int i = 0; i < 4; ++i) rows[i] = glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]);
  glm::vec4 p[6] = {rows[3] + rows[0], rows[3] - rows[0], rows[3] + rows[1],
                    rows[3] - rows[1], rows[3] + rows[2], rows[3] - rows[2]};
  for (int i = 0; i < 6; ++i) {
    float len = glm::length(glm::vec3(p[i]));
    if (len < 1e-12f) len = 1.0f;
    out[i] = {glm::vec3(p[i]) / len, p[i].w / len};
  }
}

bool SphereVisible(const Plane planes[6], const glm::vec3& c, float r) {
  for (int i = 0; i < 6; ++i)
    if (glm::dot(planes[i].n, c) + planes[i].d < -r) return false;
  return true;
}

bool FiniteMatrix(const glm::mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

glm::vec3 SafeDirection(const glm::vec3& d, const glm::vec3& fallback) {
  float len = glm::length(d);
  return std::isfinite(len) && len > 1e-6f ? d / len : fallback;
}

}  // namespace

struct Renderer::Impl {
  RendererOptions options;
  GLuint litProgram = 0, shadowProgram = 0, skyProgram = 0, textProgram = 0;
  std::unordered_map<std::string, GLint> litLoc, skyLoc;
  GLint shadowMvpLoc = -1, textViewProjLoc = -1, textAtlasLoc = -1;
  GLuint emptyVao = 0, textVao = 0, textVbo = 0;
  GLuint shadowFbo = 0, shadowMap = 0;
  GLuint frameFbo = 0, frameColour = 0, frameDepth = 0;
  GLuint msaaFbo = 0, msaaColour = 0, msaaDepth = 0;
  int samples = 0;
  glm::ivec2 targetSize{0, 0};
  glm::ivec2 frameSize{0, 0};

  std::unordered_map<uint32_t, GpuMesh> meshes;
  std::unordered_map<uint32_t, GLuint> textures;
  uint32_t nextMesh = 1, nextTexture = 1;

  CameraView camera;
  DirectionalLight light;
  RenderEnvironment environment;
  std::vector<Draw> draws;
  std::vector<TextItem> texts;
  std::vector<TextVertex> textVertices;
  UiDraw ui;
  RenderStats stats, lastStats;
  int glErrorsLogged = 0;
  bool hasFrame = false;

  GLint Lit(const char* name) {
    auto it = litLoc.find(name);
    if (it != litLoc.end()) return it->second;
    return litLoc[name] = glGetUniformLocation(litProgram, name);
  }
  GLint Sky(const char* name) {
    auto it = skyLoc.find(name);
    if (it != skyLoc.end()) return it->second;
    return skyLoc[name] = glGetUniformLocation(skyProgram, name);
  }

  bool Init();
  void Release();
  bool EnsureTargets(glm::ivec2 size);
  void ReleaseTargets();
  void Upload(GpuMesh& gpu, const MeshData& mesh);
  void DrawMesh(const GpuMesh& mesh) {
    glBindVertexArray(mesh.vao);
    glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
  }
  void RenderFrame();
  void CheckErrors();
};

bool Renderer::Impl::Init() {
  std::string header = "#version 330 core\n";
  litProgram = gl_util::BuildProgram("lit", kLitVertex, (header + kEncode + kLitFragment).c_str());
  shadowProgram = gl_util::BuildProgram("shadow", kShadowVertex, kShadowFragment);
  skyProgram = gl_util::BuildProgram("sky", kSkyVertex, (header + kEncode + kSkyFragment).c_str());
  textProgram = gl_util::BuildProgram("text3d", kTextVertex, kTextFragment);
  if (!litProgram || !shadowProgram || !skyProgram || !textProgram) return false;
  shadowMvpLoc = gl_util::Uniform(shadowProgram, "uLightMvp");
  textViewProjLoc = gl_util::Uniform(textProgram, "uViewProj");
  textAtlasLoc = gl_util::Uniform(textProgram, "uAtlas");

  glGenVertexArrays(1, &emptyVao);
  glGenVertexArrays(1, &textVao);
  glGenBuffers(1, &textVbo);
  glBindVertexArray(textVao);
  glBindBuffer(GL_ARRAY_BUFFER, textVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TextVertex), reinterpret_cast<void*>(offsetof(TextVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(TextVertex), reinterpret_cast<void*>(offsetof(TextVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(TextVertex), reinterpret_cast<void*>(offsetof(TextVertex, colour)));
  glBindVertexArray(0);

  int shadowSize = std::clamp(options.shadowMapSize, 256, 8192);
  options.shadowMapSize = shadowSize;
  glGenTextures(1, &shadowMap);
  glBindTexture(GL_TEXTURE_2D, shadowMap);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize, shadowSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  const float border[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // outside the map counts as lit
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    Debug::Log("Renderer: the shadow map framebuffer is incomplete");
    return false;
  }

  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  samples = options.msaaSamples > 1 ? std::min(options.msaaSamples, static_cast<int>(maxSamples)) : 0;
  if (samples < 2) samples = 0;
  return ui.Init();
}

void Renderer::Impl::ReleaseTargets() {
  if (frameFbo) glDeleteFramebuffers(1, &frameFbo);
  if (frameColour) glDeleteTextures(1, &frameColour);
  if (frameDepth) glDeleteRenderbuffers(1, &frameDepth);
  if (msaaFbo) glDeleteFramebuffers(1, &msaaFbo);
  if (msaaColour) glDeleteRenderbuffers(1, &msaaColour);
  if (msaaDepth) glDeleteRenderbuffers(1, &msaaDepth);
  frameFbo = frameColour = frameDepth = msaaFbo = msaaColour = msaaDepth = 0;
  targetSize = {0, 0};
}

bool Renderer::Impl::EnsureTargets(glm::ivec2 size) {
  if (size == targetSize && frameFbo) return true;
  ReleaseTargets();
  glGenTextures(1, &frameColour);
  glBindTexture(GL_TEXTURE_2D, frameColour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glGenRenderbuffers(1, &frameDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, frameDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.x, size.y);
  glGenFramebuffers(1, &frameFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, frameFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frameColour, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, frameDepth);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ok && samples > 0) {
    glGenRenderbuffers(1, &msaaColour);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaColour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x, size.y);
    glGenRenderbuffers(1, &msaaDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, size.x, size.y);
    glGenFramebuffers(1, &msaaFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      Debug::Log("Renderer: multisampling unavailable, drawing without it");
      glDeleteFramebuffers(1, &msaaFbo);
      glDeleteRenderbuffers(1, &msaaColour);
      glDeleteRenderbuffers(1, &msaaDepth);
      msaaFbo = msaaColour = msaaDepth = 0;
      samples = 0;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    Debug::Log("Renderer: cannot make a " + std::to_string(size.x) + "x" + std::to_string(size.y) + " frame target");
    ReleaseTargets();
    return false;
  }
  targetSize = size;
  return true;
}

void Renderer::Impl::Release() {
  ReleaseTargets();
  for (auto& [id, m] : meshes) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ebo);
  }
  meshes.clear();
  for (auto& [id, t] : textures) glDeleteTextures(1, &t);
  textures.clear();
  for (GLuint p : {litProgram, shadowProgram, skyProgram, textProgram})
    if (p) glDeleteProgram(p);
  if (emptyVao) glDeleteVertexArrays(1, &emptyVao);
  if (textVao) glDeleteVertexArrays(1, &textVao);
  if (textVbo) glDeleteBuffers(1, &textVbo);
  if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
  if (shadowMap) glDeleteTextures(1, &shadowMap);
}

void Renderer::Impl::Upload(GpuMesh& gpu, const MeshData& mesh) {
  const size_t count = mesh.positions.size();
  std::vector<float> interleaved(count * 8, 0.0f);
  for (size_t i = 0; i < count; ++i) {
    float* v = &interleaved[i * 8];
    v[0] = mesh.positions[i].x, v[1] = mesh.positions[i].y, v[2] = mesh.positions[i].z;
    if (!mesh.normals.empty()) v[3] = mesh.normals[i].x, v[4] = mesh.normals[i].y, v[5] = mesh.normals[i].z;
    else v[4] = 1.0f;
    if (!mesh.uvs.empty()) v[6] = mesh.uvs[i].x, v[7] = mesh.uvs[i].y;
  }
  if (!gpu.vao) {
    glGenVertexArrays(1, &gpu.vao);
    glGenBuffers(1, &gpu.vbo);
    glGenBuffers(1, &gpu.ebo);
    glBindVertexArray(gpu.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ebo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
  } else {
    glBindVertexArray(gpu.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ebo);
  }
  const size_t vboBytes = interleaved.size() * sizeof(float);
  const size_t eboBytes = mesh.indices.size() * sizeof(uint32_t);
  // Same-sized updates (a deforming mesh) rewrite in place; a new size reallocates.
  if (vboBytes == gpu.vboBytes && vboBytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, vboBytes, interleaved.data());
  else glBufferData(GL_ARRAY_BUFFER, vboBytes, interleaved.data(), gpu.vboBytes ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  if (eboBytes == gpu.eboBytes && eboBytes > 0) glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, eboBytes, mesh.indices.data());
  else glBufferData(GL_ELEMENT_ARRAY_BUFFER, eboBytes, mesh.indices.data(), gpu.eboBytes ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  glBindVertexArray(0);
  gpu.vboBytes = vboBytes;
  gpu.eboBytes = eboBytes;
  gpu.indexCount = static_cast<GLsizei>(mesh.indices.size());
  gpu.bounds = ComputeBounds(mesh);
}

void Renderer::Impl::CheckErrors() {
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
    if (glErrorsLogged < 10) {
      ++glErrorsLogged;
      Debug::Log("Renderer: GL error 0x" + [&] {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04X", e);
        return std::string(buf);
      }());
    }
  }
}

void Renderer::Impl::RenderFrame() {
  const glm::ivec2 size = frameSize;
  const glm::vec2 sizeF(size);
  const float aspect = ViewportAspect(sizeF);
  const glm::mat4 view = CameraViewMatrix(camera);
  const glm::mat4 proj = CameraProjectionMatrix(camera, aspect);
  const glm::mat4 viewProj = proj * view;
  const glm::vec3 forward = camera.Forward();
  Plane frustum[6];
  ExtractPlanes(viewProj, frustum);

  // Sort the lists: opaque front to back (cheap early depth), blended back to front.
  std::vector<const Draw*> opaque, blended;
  for (Draw& d : draws) {
    d.depth = glm::dot(d.centre - camera.position, forward);
    bool transparent = d.material.transparent || d.material.colour.a < 0.999f;
    (transparent ? blended : opaque).push_back(&d);
  }
  std::sort(opaque.begin(), opaque.end(), [](const Draw* a, const Draw* b) { return a->depth < b->depth; });
  std::sort(blended.begin(), blended.end(), [](const Draw* a, const Draw* b) { return a->depth > b->depth; });

  // Shadow map: an orthographic box around the sphere that holds the near part of the view,
  // moved in whole texels so that shadows do not shimmer as the camera moves.
  const glm::vec3 toLight = -SafeDirection(light.direction, glm::vec3(0.0f, -1.0f, 0.0f));
  const float intensity = std::isfinite(light.intensity) ? std::max(light.intensity, 0.0f) : 0.0f;
  const bool shadowsOn = light.shadows && intensity > 0.0f && !opaque.empty();
  glm::mat4 lightViewProj(1.0f);
  glm::vec3 shadowCentre(0.0f);
  float shadowRadius = 1.0f, texelWorld = 0.01f;
  const int shadowSize = options.shadowMapSize;
  if (shadowsOn) {
    float n = std::max(camera.nearClip, 0.01f);
    float f = std::max(std::min(options.shadowDistance, camera.farClip), n + 0.1f);
    float tanHalf = std::tan(glm::radians(std::clamp(camera.fieldOfView, 1.0f, 179.0f)) * 0.5f);
    float k2 = tanHalf * tanHalf * (1.0f + aspect * aspect);
    float c = std::min((f + n) * (1.0f + k2) * 0.5f, f);
    shadowRadius = std::sqrt((f - c) * (f - c) + f * f * k2);
    shadowRadius = std::ceil(shadowRadius * 2.0f) * 0.5f;  // steady size against float noise
    shadowCentre = camera.position + forward * c;
    glm::vec3 travel = -toLight;
    glm::vec3 up = std::fabs(travel.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    glm::mat4 lightView = glm::lookAtLH(glm::vec3(0.0f), travel, up);
    glm::vec3 cl = glm::vec3(lightView * glm::vec4(shadowCentre, 1.0f));
    texelWorld = 2.0f * shadowRadius / shadowSize;
    cl.x = std::floor(cl.x / texelWorld) * texelWorld;
    cl.y = std::floor(cl.y / texelWorld) * texelWorld;
    const float casterMargin = 80.0f;  // casters between the light and the view sphere
    glm::mat4 lightProj = glm::orthoLH_NO(cl.x - shadowRadius, cl.x + shadowRadius, cl.y - shadowRadius,
                                          cl.y + shadowRadius, cl.z - shadowRadius - casterMargin, cl.z + shadowRadius);
    lightViewProj = lightProj * lightView;

    Plane lightPlanes[6];
    ExtractPlanes(lightViewProj, lightPlanes);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, shadowSize, shadowSize);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);  // thin and open meshes cast too
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(shadowProgram);
    for (const Draw* d : opaque) {
      if (!d->material.castShadows || !SphereVisible(lightPlanes, d->centre, d->radius)) continue;
      glm::mat4 mvp = lightViewProj * d->model;
      glUniformMatrix4fv(shadowMvpLoc, 1, GL_FALSE, glm::value_ptr(mvp));
      DrawMesh(*d->mesh);
      ++stats.shadowDrawCalls;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
  }

  // Main pass.
  glBindFramebuffer(GL_FRAMEBUFFER, samples ? msaaFbo : frameFbo);
  glViewport(0, 0, size.x, size.y);
  glm::vec3 horizon = gl_util::ToLinear(environment.skyHorizon);
  glm::vec3 clear = glm::pow(horizon, glm::vec3(1.0f / 2.2f));
  glClearColor(clear.x, clear.y, clear.z, 1.0f);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glFrontFace(GL_CW);  // the world is left-handed: front faces wind clockwise on screen
  glCullFace(GL_BACK);

  glm::vec3 lightColour = gl_util::ToLinear(light.colour) * intensity;
  glm::vec3 ambientSky = gl_util::ToLinear(environment.ambientSky) * std::max(environment.ambientIntensity, 0.0f);
  glm::vec3 ambientGround = gl_util::ToLinear(environment.ambientGround) * std::max(environment.ambientIntensity, 0.0f);
  float exposure = std::isfinite(environment.exposure) && environment.exposure > 0.0f ? environment.exposure : 1.0f;

  glUseProgram(litProgram);
  glUniformMatrix4fv(Lit("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniform3fv(Lit("uCameraPos"), 1, glm::value_ptr(camera.position));
  glUniform3fv(Lit("uToLight"), 1, glm::value_ptr(toLight));
  glUniform3fv(Lit("uLightColour"), 1, glm::value_ptr(lightColour));
  glUniform3fv(Lit("uAmbientSky"), 1, glm::value_ptr(ambientSky));
  glUniform3fv(Lit("uAmbientGround"), 1, glm::value_ptr(ambientGround));
  glUniform3fv(Lit("uFogColour"), 1, glm::value_ptr(horizon));
  glUniform1i(Lit("uFogOn"), environment.fog ? 1 : 0);
  glUniform2f(Lit("uFogRange"), environment.fogStart, std::max(environment.fogEnd, environment.fogStart + 0.01f));
  glUniform1f(Lit("uRim"), environment.rimStrength);
  glUniform1f(Lit("uExposure"), exposure);
  glUniform1i(Lit("uShadowOn"), shadowsOn ? 1 : 0);
  glUniformMatrix4fv(Lit("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
  glUniform1f(Lit("uShadowTexelWorld"), texelWorld);
  glUniform1f(Lit("uShadowTexel"), 1.0f / shadowSize);
  glUniform1f(Lit("uShadowStrength"), std::clamp(light.shadowStrength, 0.0f, 1.0f));
  glUniform3fv(Lit("uShadowCentre"), 1, glm::value_ptr(shadowCentre));
  glUniform1f(Lit("uShadowRadius"), shadowRadius);
  glUniform1i(Lit("uTexture"), 0);
  glUniform1i(Lit("uShadowMap"), 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadowMap);
  glActiveTexture(GL_TEXTURE0);

  auto drawLit = [&](const Draw& d) {
    const DrawMaterial& m = d.material;
    glm::mat3 linear(d.model);
    glm::mat3 normalMat = std::fabs(glm::determinant(linear)) > 1e-12f ? glm::inverseTranspose(linear) : linear;
    glUniformMatrix4fv(Lit("uModel"), 1, GL_FALSE, glm::value_ptr(d.model));
    glUniformMatrix3fv(Lit("uNormalMat"), 1, GL_FALSE, glm::value_ptr(normalMat));
    glm::vec4 colour(gl_util::ToLinear(glm::vec3(m.colour)), std::clamp(m.colour.a, 0.0f, 1.0f));
    glUniform4fv(Lit("uColour"), 1, glm::value_ptr(colour));
    glm::vec3 emission = gl_util::ToLinear(m.emission);
    glUniform3fv(Lit("uEmission"), 1, glm::value_ptr(emission));
    glUniform1f(Lit("uSmoothness"), std::clamp(m.smoothness, 0.0f, 1.0f));
    glUniform1f(Lit("uMetallic"), std::clamp(m.metallic, 0.0f, 1.0f));
    glUniform1i(Lit("uUnlit"), m.unlit ? 1 : 0);
    glUniform1i(Lit("uReceiveShadows"), m.receiveShadows ? 1 : 0);
    GLuint tex = 0;
    if (m.texture) {
      auto it = textures.find(m.texture.id);
      if (it != textures.end()) tex = it->second;
    }
    glUniform1i(Lit("uHasTexture"), tex ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D, tex);
    if (m.doubleSided) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    DrawMesh(*d.mesh);
    ++stats.sceneDrawCalls;
    stats.triangles += d.mesh->indexCount / 3;
  };

  glDisable(GL_BLEND);
  for (const Draw* d : opaque) {
    if (!SphereVisible(frustum, d->centre, d->radius)) {
      ++stats.culled;
      continue;
    }
    drawLit(*d);
  }

  // Sky behind everything drawn so far: it sits on the far plane.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glUseProgram(skyProgram);
  glm::mat4 invViewProj = glm::inverse(viewProj);
  glUniformMatrix4fv(Sky("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(invViewProj));
  glUniform3fv(Sky("uCameraPos"), 1, glm::value_ptr(camera.position));
  glm::vec3 top = gl_util::ToLinear(environment.skyTop), ground = gl_util::ToLinear(environment.skyGround);
  glUniform3fv(Sky("uTop"), 1, glm::value_ptr(top));
  glUniform3fv(Sky("uHorizon"), 1, glm::value_ptr(horizon));
  glUniform3fv(Sky("uGround"), 1, glm::value_ptr(ground));
  glUniform3fv(Sky("uToLight"), 1, glm::value_ptr(toLight));
  glUniform3fv(Sky("uSunColour"), 1, glm::value_ptr(lightColour));
  glUniform1f(Sky("uExposure"), exposure);
  glBindVertexArray(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats.sceneDrawCalls;
  glDepthFunc(GL_LESS);

  // Blended meshes over the opaque scene, without writing depth.
  if (!blended.empty()) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(litProgram);
    for (const Draw* d : blended) {
      if (!SphereVisible(frustum, d->centre, d->radius)) {
        ++stats.culled;
        continue;
      }
      drawLit(*d);
    }
  }

  // World-space text, far to near.
  if (!texts.empty()) {
    glm::quat camRot = glm::normalize(camera.rotation);
    if (!std::isfinite(camRot.w)) camRot = glm::quat(1, 0, 0, 0);
    for (TextItem& t : texts) t.depth = glm::dot(t.position - camera.position, forward);
    std::sort(texts.begin(), texts.end(), [](const TextItem& a, const TextItem& b) { return a.depth > b.depth; });
    textVertices.clear();
    struct Run {
      unsigned texture;
      bool depthTest;
      int first, count;
    };
    std::vector<Run> runs;
    for (const TextItem& t : texts) {
      glm::quat rot = t.style.billboard ? camRot : glm::normalize(t.style.rotation);
      if (!std::isfinite(rot.w)) rot = glm::quat(1, 0, 0, 0);  // a zero rotation reads as none
      float s = t.style.height / kText3DRaster;
      for (size_t i = 0; i < t.quads.size(); ++i) {
        const GlyphQuad& q = t.quads[i];
        if (runs.empty() || runs.back().texture != t.textures[i] || runs.back().depthTest != t.style.depthTest)
          runs.push_back({t.textures[i], t.style.depthTest, static_cast<int>(textVertices.size()), 0});
        glm::vec4 colour = q.outline ? t.style.outlineColour : t.style.colour;
        auto corner = [&](float x, float y, float u, float v) {
          textVertices.push_back({t.position + rot * glm::vec3(x * s, -y * s, 0.0f), {u, v}, colour});
        };
        corner(q.min.x, q.min.y, q.uvMin.x, q.uvMin.y);
        corner(q.max.x, q.min.y, q.uvMax.x, q.uvMin.y);
        corner(q.max.x, q.max.y, q.uvMax.x, q.uvMax.y);
        corner(q.min.x, q.min.y, q.uvMin.x, q.uvMin.y);
        corner(q.max.x, q.max.y, q.uvMax.x, q.uvMax.y);
        corner(q.min.x, q.max.y, q.uvMin.x, q.uvMax.y);
        runs.back().count += 6;
      }
    }
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glUseProgram(textProgram);
    glUniformMatrix4fv(textViewProjLoc, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform1i(textAtlasLoc, 0);
    glBindVertexArray(textVao);
    glBindBuffer(GL_ARRAY_BUFFER, textVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(textVertices.size() * sizeof(TextVertex)), textVertices.data(),
                 GL_STREAM_DRAW);
    for (const Run& r : runs) {
      if (r.depthTest) glEnable(GL_DEPTH_TEST);
      else glDisable(GL_DEPTH_TEST);
      glBindTexture(GL_TEXTURE_2D, r.texture);
      glDrawArrays(GL_TRIANGLES, r.first, r.count);
      ++stats.sceneDrawCalls;
    }
    glEnable(GL_DEPTH_TEST);
  }
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);

  if (samples) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frameFbo);
    glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }

  // Screen-space UI on top, then the finished frame goes to the window.
  glBindFramebuffer(GL_FRAMEBUFFER, frameFbo);
  stats.uiDrawCalls = ui.Flush();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, frameFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
  // Without a current context the GL objects died with it (the window went first).
  if (SDL_GL_GetCurrentContext()) impl_->Release();
}

std::unique_ptr<Renderer> Renderer::Create(const RendererOptions& options) {
  if (!SDL_GL_GetCurrentContext() || epoxy_gl_version() < 33) {
    Debug::Log("Renderer: needs a current OpenGL 3.3 context");
    return nullptr;
  }
  std::unique_ptr<Renderer> renderer(new Renderer());
  renderer->impl_->options = options;
  renderer->impl_->ui.resolveTexture_ = [impl = renderer->impl_.get()](TextureHandle h) -> unsigned {
    auto it = impl->textures.find(h.id);
    return it == impl->textures.end() ? 0u : it->second;
  };
  if (!renderer->impl_->Init()) {
    Debug::Log("Renderer: start-up failed");
    return nullptr;
  }
  return renderer;
}

MeshHandle Renderer::CreateMesh(const MeshData& mesh) {
  std::string why;
  if (!ValidateMesh(mesh, &why)) {
    Debug::Log("Renderer: mesh rejected: " + why);
    return {};
  }
  uint32_t id = impl_->nextMesh++;
  impl_->Upload(impl_->meshes[id], mesh);
  return {id};
}

bool Renderer::UpdateMesh(MeshHandle handle, const MeshData& mesh) {
  auto it = impl_->meshes.find(handle.id);
  if (it == impl_->meshes.end()) {
    Debug::Log("Renderer: UpdateMesh on an unknown mesh");
    return false;
  }
  std::string why;
  if (!ValidateMesh(mesh, &why)) {
    Debug::Log("Renderer: mesh update rejected: " + why);
    return false;
  }
  impl_->Upload(it->second, mesh);
  return true;
}

void Renderer::DestroyMesh(MeshHandle handle) {
  auto it = impl_->meshes.find(handle.id);
  if (it == impl_->meshes.end()) return;
  // Drop queued draws of it, so a mesh destroyed mid-frame cannot be drawn from freed memory.
  std::erase_if(impl_->draws, [&](const Draw& d) { return d.mesh == &it->second; });
  glDeleteVertexArrays(1, &it->second.vao);
  glDeleteBuffers(1, &it->second.vbo);
  glDeleteBuffers(1, &it->second.ebo);
  impl_->meshes.erase(it);
}

bool Renderer::IsMesh(MeshHandle handle) const { return impl_->meshes.count(handle.id) != 0; }

MeshBounds Renderer::Bounds(MeshHandle handle) const {
  auto it = impl_->meshes.find(handle.id);
  return it == impl_->meshes.end() ? MeshBounds{} : it->second.bounds;
}

TextureHandle Renderer::CreateTexture(const Image& image, bool srgb, bool smooth) {
  if (image.Empty()) {
    Debug::Log("Renderer: texture rejected: empty image");
    return {};
  }
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, image.width, image.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, image.rgba.data());
  if (smooth) {
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  uint32_t id = impl_->nextTexture++;
  impl_->textures[id] = tex;
  return {id};
}

void Renderer::DestroyTexture(TextureHandle handle) {
  auto it = impl_->textures.find(handle.id);
  if (it == impl_->textures.end()) return;
  glDeleteTextures(1, &it->second);
  impl_->textures.erase(it);
}

void Renderer::BeginFrame(glm::ivec2 frameSize) {
  impl_->frameSize = glm::clamp(frameSize, glm::ivec2(0), glm::ivec2(16384));
  impl_->draws.clear();
  impl_->texts.clear();
  impl_->stats = {};
  impl_->ui.Begin(impl_->frameSize);
}

void Renderer::SetCamera(const CameraView& camera) { impl_->camera = camera; }
void Renderer::SetLight(const DirectionalLight& light) { impl_->light = light; }
void Renderer::SetEnvironment(const RenderEnvironment& environment) { impl_->environment = environment; }
const CameraView& Renderer::Camera() const { return impl_->camera; }
const DirectionalLight& Renderer::Light() const { return impl_->light; }
const RenderEnvironment& Renderer::Environment() const { return impl_->environment; }

void Renderer::Submit(MeshHandle mesh, const glm::mat4& model, const DrawMaterial& material) {
  auto it = impl_->meshes.find(mesh.id);
  if (it == impl_->meshes.end() || it->second.indexCount == 0) return;
  if (!FiniteMatrix(model)) return;  // a body that blew up must not smear the frame
  const GpuMesh& gpu = it->second;
  float scale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])), glm::length(glm::vec3(model[2]))});
  glm::vec3 centre = glm::vec3(model * glm::vec4(gpu.bounds.Centre(), 1.0f));
  impl_->draws.push_back({&gpu, model, material, centre, glm::length(gpu.bounds.Extents()) * scale, 0.0f});
}

void Renderer::SubmitText3D(Font& font, std::string_view utf8, const glm::vec3& position, const Text3DStyle& style) {
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) ||
      !std::isfinite(style.height) || style.height <= 0.0f)
    return;
  TextItem item;
  item.position = position;
  item.style = style;
  TextLayoutOptions layout{kText3DRaster, style.align, style.verticalAlign,
                           std::max(style.outlineWidth, 0.0f) * kText3DRaster};
  font.Layout(utf8, glm::vec2(0.0f), layout, item.quads);
  if (item.quads.empty()) return;
  for (const GlyphQuad& q : item.quads) item.textures.push_back(font.PageTexture(q.page));
  impl_->texts.push_back(std::move(item));
}

UiDraw& Renderer::Ui() { return impl_->ui; }

void Renderer::EndFrame() {
  Impl& m = *impl_;
  if (m.frameSize.x > 0 && m.frameSize.y > 0 && m.EnsureTargets(m.frameSize)) {
    m.RenderFrame();
    m.hasFrame = true;
  }
  m.stats.drawCalls = m.stats.shadowDrawCalls + m.stats.sceneDrawCalls + m.stats.uiDrawCalls;
  m.lastStats = m.stats;
  m.draws.clear();
  m.texts.clear();
  m.CheckErrors();
}

glm::ivec2 Renderer::FrameSize() const { return impl_->frameSize; }

Image Renderer::ReadPixels() const {
  Image image;
  const Impl& m = *impl_;
  if (!m.hasFrame || !m.frameFbo) return image;
  glm::ivec2 size = m.targetSize;
  image.width = size.x;
  image.height = size.y;
  image.rgba.resize(static_cast<size_t>(size.x) * size.y * 4);
  std::vector<uint8_t> raw(image.rgba.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m.frameFbo);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  size_t row = static_cast<size_t>(size.x) * 4;
  for (int y = 0; y < size.y; ++y) std::copy_n(&raw[(size.y - 1 - y) * row], row, &image.rgba[y * row]);
  for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

const RenderStats& Renderer::Stats() const { return impl_->lastStats; }

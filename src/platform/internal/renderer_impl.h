/*
 * Holds the state that the renderer's parts share: GL object names, the mesh and texture tables,
 * the frame's inputs and the lists of things to draw. Impl owns all of it, and PlanFrame returns a
 * FramePlan by value which most passes take by const reference, so they read one agreed view,
 * light and draw order and cannot change it through that argument. The GL names are plain
 * integers, so destroying an Impl frees no GL object by itself; that has to be done explicitly
 * while the context is current.
 */
#pragma once
#ifndef RAGBRAWL_PLATFORM_INTERNAL
#error "a platform-internal header: only the platform library, its tests and the benchmarks reach it"
#endif
// Inside the renderer only: its Impl and draw records, shared by
//   renderer.cpp          the public surface, GL resources, meshes and textures;
//   renderer_passes.cpp   the frame, one function per pass;
//   renderer_shaders.cpp  the GLSL sources.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "gl_util.h"
#include "platform/render/renderer.h"
#include "platform/render/text.h"

namespace RendererShaders {
extern const char* const kEncode;
extern const char* const kLitVertex;
extern const char* const kLitFragment;
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kTextVertex;
extern const char* const kTextFragment;
}  // namespace RendererShaders

namespace RendererDetail {
constexpr float kText3DRaster = 64.0f;  // pixel size that world text is rasterised at

// Copying this copies the GL names, not the buffers, so two copies name the same objects and only
// one of them may delete them.
struct GpuMesh {
  GLuint vao = 0, vbo = 0, ebo = 0;
  GLsizei indexCount = 0;
  size_t vboBytes = 0, eboBytes = 0;
  MeshBounds bounds;
};

// The mesh pointer is borrowed. An entry of an unordered_map such as Impl::meshes keeps its
// address when others are added, but erasing it leaves the pointer dangling.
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
}  // namespace RendererDetail

struct Renderer::Impl {
  using GpuMesh = RendererDetail::GpuMesh;
  using Draw = RendererDetail::Draw;
  using TextItem = RendererDetail::TextItem;
  using TextVertex = RendererDetail::TextVertex;
  using Plane = RendererDetail::Plane;

  RendererOptions options;
  GLuint litProgram = 0, shadowProgram = 0, skyProgram = 0, textProgram = 0;
  std::unordered_map<std::string, GLint> litLoc, skyLoc;
  // -1 is GL's answer for a uniform that is not active; setting a uniform at -1 is silently
  // ignored.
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

  // Asks GL once per name and then answers from litLoc, a -1 included. The cached locations belong
  // to the litProgram of that moment, so a relinked or replaced program needs the map cleared.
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
  // The null pointer is byte offset 0 into the index buffer recorded in the vertex array, not
  // client memory. Indices must be 32-bit, the program must already be in use, and the vertex
  // array stays bound afterwards.
  void DrawMesh(const GpuMesh& mesh) {
    glBindVertexArray(mesh.vao);
    glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
  }
  void CheckErrors();

  // ---- one frame, pass by pass (renderer_passes.cpp) ------------------------------------------
  // What the passes of one frame share: the view, the sorted draws, the light and its shadow box.
  struct FramePlan {
    glm::ivec2 size{0, 0};
    float aspect = 1.0f;
    glm::mat4 viewProj{1.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};
    Plane frustum[6];
    // Pointers, not copies: the Draw records must not move until the passes are done, and growing
    // a vector that holds them may move them.
    std::vector<const Draw*> opaque, blended;  // front to back, back to front
    glm::vec3 toLight{0.0f, 1.0f, 0.0f};
    float intensity = 0.0f;
    glm::vec3 lightColour{0.0f};
    bool shadowsOn = false;
    int shadowSize = 0;
    glm::mat4 lightViewProj{1.0f};
    glm::vec3 shadowCentre{0.0f};
    float shadowRadius = 1.0f, texelWorld = 0.01f;
    glm::vec3 horizon{0.0f};
    float exposure = 1.0f;
  };
  void RenderFrame();
  FramePlan PlanFrame();
  void ShadowPass(const FramePlan& f);
  void OpaquePass(const FramePlan& f);
  void SkyPass(const FramePlan& f);
  void TransparentPass(const FramePlan& f);
  void TextPass(const FramePlan& f);
  void ResolvePass(const FramePlan& f);
  void UiPass();
  void PresentPass(const FramePlan& f);
  void SetLitFrameUniforms(const FramePlan& f);
  void DrawLit(const Draw& d);
};

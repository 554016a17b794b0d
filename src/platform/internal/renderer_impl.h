#pragma once
#ifndef RAGBRAWL_PLATFORM_INTERNAL
#error "a platform-internal header: only the platform library, its tests and the benchmarks reach it"
#endif
// Inside the renderer only: its Impl and draw records, shared by
//   renderer.cpp          the public surface, GL resources, meshes and textures;
//   renderer_passes.cpp   the frame, one function per pass;
//   renderer_shaders.cpp  the GLSL sources.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "gl_util.h"
#include "platform/render/renderer.h"
#include "platform/render/text.h"

namespace RendererShaders {
extern const char* const kEncode;
extern const char* const kInstanceBase;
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

// A mesh's place in the mesh arena: its vertices and its indices (counted from the start of
// the arena's vertex buffer: WebGL2 draws have no base vertex).
struct GpuMesh {
  bool placed = false;
  size_t firstVertex = 0, vertexCount = 0, firstIndex = 0;
  GLsizei indexCount = 0;
  MeshBounds bounds;
};

// Ranges of a buffer handed out and taken back, first fit; neighbours merge again when given back.
class Ranges {
 public:
  // The start of `count` free elements, or SIZE_MAX when no gap is that large (Grow, then ask again).
  size_t Take(size_t count);
  void Give(size_t start, size_t count);
  // More room at the end, up to `capacity` elements in all.
  void Grow(size_t capacity);
  size_t capacity() const { return capacity_; }

 private:
  std::map<size_t, size_t> free_;  // start -> count
  size_t capacity_ = 0;
};

// Every mesh in one vertex buffer and one index buffer behind one vertex array, so drawing
// another mesh binds nothing. Keeps a copy of what the buffers hold for when they must grow.
struct MeshArena {
  static constexpr size_t kVertexFloats = 8;  // position, normal, uv
  GLuint vao = 0, vbo = 0, ebo = 0;
  Ranges vertices, indices;
  std::vector<float> vertexData;
  std::vector<uint32_t> indexData;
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

// One drawn copy in the lit program's instance block (std140).
struct LitInstance {
  glm::mat4 model;
  glm::vec4 normal[3];  // the normal matrix's columns; their w holds the linear emission
  glm::vec4 colour;     // linear, alpha
  glm::vec4 params;     // smoothness, metallic, unlit, receives shadows
};
// Copies a block holds: 16 KB, WebGL2's least uniform block. A frame's instances fill blocks
// one after another; a batch's draw reads from uBase on in the block bound for it, so the
// binding changes only from block to block.
constexpr int kLitInstances = 112;
constexpr int kShadowInstances = 256;  // one matrix each

// Draws of one mesh that the lit pass makes in one call: same mesh, texture and face culling.
struct Batch {
  const GpuMesh* mesh;
  GLuint texture;
  bool doubleSided;
  size_t block;  // offset of its instance block in the frame's instance data
  int base, count;  // its first copy in the block, and how many
};

struct TextItem {
  const std::vector<GlyphQuad>* quads;  // in the renderer's layout cache, kept for the frame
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
  using Batch = RendererDetail::Batch;
  using LitInstance = RendererDetail::LitInstance;

  RendererOptions options;
  GLuint litProgram = 0, shadowProgram = 0, skyProgram = 0, textProgram = 0;
  // Uniform locations by the address of the name: callers pass literals, so no string is made
  // or hashed per call (a literal spelled in two places just takes two entries).
  gl_util::UniformCache lit, sky, text;
  GLuint emptyVao = 0, textVao = 0, textVbo = 0;
  GLuint shadowFbo = 0, shadowMap = 0;
  GLuint frameFbo = 0, frameColour = 0, frameDepth = 0;
  GLuint msaaFbo = 0, msaaColour = 0, msaaDepth = 0;
  GLuint sceneFbo = 0, sceneColour = 0, sceneDepth = 0;  // the scaled-down scene, when scaled
  int samples = 0, maxSamples = 0;
  RenderQuality::Params quality;
  int shadowMapBuilt = 0;  // size of the shadow map's texture
  glm::ivec2 targetSize{0, 0}, sceneSize{0, 0};
  bool targetsStale = false;  // the quality changed: make the targets again
  glm::ivec2 frameSize{0, 0};

  std::unordered_map<uint32_t, GpuMesh> meshes;
  RendererDetail::MeshArena arena;
  std::unordered_map<uint32_t, GLuint> textures;
  uint32_t nextMesh = 1, nextTexture = 1;

  CameraView camera;
  DirectionalLight light;
  RenderEnvironment environment;
  std::vector<Draw> draws;
  std::vector<TextItem> texts;
  TextLayoutCache textLayouts;
  std::vector<TextVertex> textVertices;
  // This frame's instance data: lit copies, then shadow matrices, uploaded once per frame.
  std::vector<uint8_t> instanceBytes;
  GLuint instanceUbo = 0;
  size_t instanceUboBytes = 0;  // the buffer's size: it only grows
  GLint uboAlign = 256;
  size_t textVboBytes = 0;
  bool shadowMapBound = false;  // on texture unit 1, where only the shadow map goes
  UiDraw ui;
  RenderStats stats, lastStats;
  int glErrorsLogged = 0;
  int checkIn = 1, sinceCheck = 0;  // frames to the next look at GL errors, and since the last
  void NoteNewResources();
  bool hasFrame = false;

  bool Init();
  void Release();
  bool EnsureTargets(glm::ivec2 size);
  bool MakeShadowMap(int size);
  bool MakeTarget(glm::ivec2 size, GLuint& fbo, GLuint& colour, GLuint& depth);
  GLuint SceneTarget() const { return samples ? msaaFbo : sceneFbo ? sceneFbo : frameFbo; }
  void ReleaseTargets();
  void Upload(GpuMesh& gpu, const MeshData& mesh);
  void FreeMesh(GpuMesh& gpu);
  // Kept from frame to frame (shared with the UI drawing); the bindings others change are
  // forgotten at the start of each frame.
  gl_util::GlState gl;
  void DrawMesh(const GpuMesh& mesh, int instances) {
    gl.BindVao(arena.vao);
    glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(mesh.firstIndex * sizeof(uint32_t)), instances);
  }
  // Room for `count` copies of `stride` bytes in the frame's instance data, in the open block of
  // `capacity` copies or a fresh one; gives the block's offset and the first copy's place.
  struct Placed {
    size_t block;
    int base;
    uint8_t* data;
  };
  struct BlockFill {
    size_t block = SIZE_MAX;
    int used = 0;
  };
  Placed PlaceInstances(BlockFill& fill, int count, int capacity, size_t stride);
  // The instance blocks bound (lit copies at binding 0, shadow matrices at 1) and each
  // program's uBase, as last set: uniforms and bindings outlast the frame.
  static constexpr int kMultiDraws = 64;  // draws in one multi-draw call (the shaders' table)
  struct InstanceBinding {
    GLuint index;
    size_t block = SIZE_MAX;
    int base = -1;
    GLint baseLoc = -1;
    GLint bases[kMultiDraws] = {};  // the multi-draw table as last set
    int basesKnown = 0;
  };
  InstanceBinding litInstances{0}, shadowInstances{1};
  void BindBlock(InstanceBinding& binding, size_t block, size_t bytes);
  void BindInstances(InstanceBinding& binding, size_t block, size_t bytes, int base);
  // Draws of the arena's meshes with copies from the bound instance block: drawn at once, or
  // with multi-draw (WEBGL_multi_draw in the page) gathered until FlushDraws, which a change of
  // any other state must come after.
  bool multiDraw = false;
  struct PendingDraws {
    GLsizei counts[kMultiDraws];
    const void* offsets[kMultiDraws];
    GLsizei instances[kMultiDraws];
    GLint bases[kMultiDraws];
    int n = 0;
    InstanceBinding* binding = nullptr;
  } pending;
  void QueueDraw(InstanceBinding& binding, size_t block, size_t bytes, const GpuMesh& mesh, int base, int count);
  void FlushDraws();
  bool BuildInstancedPrograms(bool multi);
  void UploadInstances();
  void CheckErrors();

  // ---- one frame, pass by pass (renderer_passes.cpp) ------------------------------------------
  // What the passes of one frame share: the view, the sorted draws, the light and its shadow box.
  struct FramePlan {
    glm::ivec2 size{0, 0};
    glm::ivec2 sceneSize{0, 0};  // pixels of the 3D passes (size times the render scale)
    float aspect = 1.0f;
    glm::mat4 viewProj{1.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};
    Plane frustum[6];
    std::vector<const Draw*> opaque, blended;  // front to back, back to front
    std::vector<Batch> opaqueBatches, blendedBatches;  // the visible ones, in drawing order
    struct ShadowRun {
      const GpuMesh* mesh;
      size_t block;
      int base, count;
    };
    std::vector<ShadowRun> shadowRuns;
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
  int sceneStateStart = 0;  // gl.changes when the frame began
  void PresentPass(const FramePlan& f);
  void SetLitFrameUniforms(const FramePlan& f);
  void PlanBatches(FramePlan& f);
  void PlanShadows(FramePlan& f);
  void DrawBatches(const std::vector<Batch>& batches);
};

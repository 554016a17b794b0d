#pragma once
#include <memory>
#include <string_view>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/render/camera_math.h"
#include "platform/render/image.h"
#include "platform/render/mesh_data.h"
#include "platform/render/render_quality.h"
#include "platform/render/render_types.h"
#include "platform/render/ui_draw.h"

class Font;

// Colours here are sRGB 0..1; the renderer lights in linear space and writes gamma-encoded output.

struct DrawMaterial {
  glm::vec4 colour{1.0f};     // alpha below 1 draws the mesh in the blended pass
  glm::vec3 emission{0.0f};   // added unlit, for glowing parts
  TextureHandle texture;      // optional; multiplies the colour
  float smoothness = 0.3f;    // 0 matt .. 1 glossy highlight
  float metallic = 0.0f;      // tints highlights with the colour and darkens the diffuse
  bool transparent = false;   // blended even at alpha 1
  bool unlit = false;
  bool doubleSided = false;
  bool castShadows = true;
  bool receiveShadows = true;
};

struct DirectionalLight {
  glm::vec3 direction{0.35f, -1.0f, 0.55f};  // the way the light travels
  glm::vec3 colour{1.0f, 0.96f, 0.9f};
  float intensity = 1.0f;
  bool shadows = true;
  float shadowStrength = 0.85f;  // 1 = shadowed areas get ambient light only
};

struct RenderEnvironment {
  glm::vec3 skyTop{0.30f, 0.52f, 0.86f};
  glm::vec3 skyHorizon{0.80f, 0.88f, 0.96f};
  glm::vec3 skyGround{0.55f, 0.56f, 0.58f};
  glm::vec3 ambientSky{0.62f, 0.72f, 0.88f};
  glm::vec3 ambientGround{0.45f, 0.42f, 0.38f};
  float ambientIntensity = 0.55f;
  float rimStrength = 0.2f;  // a soft sky-coloured rim that separates fighters from the floor
  bool fog = true;           // fades distant things into the horizon colour
  float fogStart = 40.0f;
  float fogEnd = 220.0f;
  float exposure = 1.0f;
};

struct RendererOptions {
  int msaaSamples = 4;        // 0 or 1 = no multisampling
  int shadowMapSize = 2048;
  float shadowDistance = 40.0f;  // metres in front of the camera that receive shadows
};

// World-space text: one em is `height` metres. Billboards face the camera; otherwise the text
// lies in the XY plane of `rotation`, reading along +X with +Y up, seen from its -Z side.
struct Text3DStyle {
  float height = 0.3f;
  glm::vec4 colour{1.0f};
  TextAlign align = TextAlign::Center;
  TextVerticalAlign verticalAlign = TextVerticalAlign::Middle;
  float outlineWidth = 0.0f;  // fraction of the em
  glm::vec4 outlineColour{0.0f, 0.0f, 0.0f, 1.0f};
  bool billboard = true;
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool depthTest = true;  // false keeps it visible through walls
};

struct RenderStats {
  int drawCalls = 0;        // every GL draw of the frame
  int shadowDrawCalls = 0;
  int sceneDrawCalls = 0;   // meshes, sky and 3D text
  int uiDrawCalls = 0;
  int culled = 0;           // submissions outside the view
  int instances = 0;        // meshes drawn in the main pass (several a draw call when they share one)
  int stateChanges = 0;     // programs, textures, vertex arrays and switches set by the scene passes
  size_t uploadedBytes = 0; // vertex, index, instance and texture data sent to the GPU
  size_t triangles = 0;     // in the main pass
};

// Draws a frame from draw lists: BeginFrame, set the camera/light/environment (they persist),
// Submit meshes, queue UI through Ui(), then EndFrame draws everything and copies it to the
// window's back buffer. Needs the window's GL context current for its whole life.
class Renderer {
 public:
  static std::unique_ptr<Renderer> Create(const RendererOptions& options = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Empty handle, with a log line, for a mesh that fails ValidateMesh.
  MeshHandle CreateMesh(const MeshData& mesh);
  // Replaces a mesh's vertices and triangles (clay props change every step). False if the
  // handle is unknown or the data is invalid; the old mesh then stays.
  bool UpdateMesh(MeshHandle handle, const MeshData& mesh);
  void DestroyMesh(MeshHandle handle);
  bool IsMesh(MeshHandle handle) const;
  MeshBounds Bounds(MeshHandle handle) const;

  TextureHandle CreateTexture(const Image& image, bool srgb = true, bool smooth = true);
  void DestroyTexture(TextureHandle handle);

  void BeginFrame(glm::ivec2 frameSize);
  void SetCamera(const CameraView& camera);
  void SetLight(const DirectionalLight& light);
  void SetEnvironment(const RenderEnvironment& environment);
  const CameraView& Camera() const;
  const DirectionalLight& Light() const;
  const RenderEnvironment& Environment() const;

  // Unknown handles and non-finite matrices are skipped.
  void Submit(MeshHandle mesh, const glm::mat4& model, const DrawMaterial& material);
  // The font must live until EndFrame (its atlas textures are drawn then).
  void SubmitText3D(Font& font, std::string_view utf8, const glm::vec3& position, const Text3DStyle& style);
  UiDraw& Ui();

  void EndFrame();

  // The quality level's scale, shadows and multisampling (multisampling only up to the
  // options' samples). Takes effect at the next frame.
  void SetQuality(const RenderQuality::Params& quality);
  // Pixels of the 3D scene: the frame size times the render scale.
  glm::ivec2 SceneSize() const;

  glm::ivec2 FrameSize() const;
  // The last finished frame, read from the renderer's own target (safe for hidden windows).
  Image ReadPixels() const;
  const RenderStats& Stats() const;

 private:
  Renderer();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

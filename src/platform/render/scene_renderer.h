#pragma once
#include <functional>
#include <memory>

#include <glm/glm.hpp>

class Font;
class Renderer;
class UiDraw;

// What the scene renderer submitted in a frame.
struct SceneRenderStats {
  int renderers = 0;  // mesh renderers drawn (before the renderer's view culling)
  int texts = 0;      // 3D texts
  bool sceneCamera = false;  // false: no camera in the scene, a stand-in view was used
  bool sceneLight = false;
  int drawCalls = 0;  // every GL draw of the frame, shadows and UI included
};

// Draws the loaded scenes (the active one and the objects kept across loads) through the
// device renderer: every enabled MeshRenderer on an active object with its transform, lit by
// Light::Main(), seen by Camera::main(), in the scene's RenderSettings; then the 3D texts and
// the UI canvases. Keeps the GPU copies of meshes and textures, uploading a mesh again when
// its revision changes and freeing copies whose mesh is gone. Needs the GL context for its life.
class SceneRenderer {
 public:
  // Attaches the UI drawing to the same renderer.
  explicit SceneRenderer(Renderer& renderer);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Not owned; without one, the default CJK-capable font is loaded at the first 3D text.
  void SetFont(Font* font);

  // The world poses of every object now, before the last tick of a drawn frame: the next
  // Render draws each object that many ticks' share (Engine::drawAlpha) of the way from here to
  // where the tick leaves it, so bodies move smoothly at any drawing rate. Objects that came
  // after the call are drawn where they are.
  void KeepPreviousPoses();

  // One whole frame of frameSize pixels. `overlay` draws last, over the UI (a pause menu).
  void Render(glm::ivec2 frameSize, const std::function<void(UiDraw&)>& overlay = {});

  const SceneRenderStats& LastFrame() const;
  long long frames() const;
  // Draw calls per frame over all frames rendered so far.
  double AverageDrawCalls() const;
  size_t CachedMeshes() const;

  Renderer& renderer() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

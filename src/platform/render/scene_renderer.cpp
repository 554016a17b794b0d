/*
 * Draws one frame of the active and persistent scenes through the Renderer, then the UI, a notice
 * and the caller's overlay. KeepPreviousPoses records where objects stand before a tick, and
 * Render draws them between that pose and the current one. Render sets quality, camera, light and
 * environment first, then walks the objects, turning mesh renderers and text meshes into
 * submissions. Meshes and textures are uploaded on first use and cached by address, with weak
 * pointers telling when an entry is out of date. The counters in Impl are reset or added to by
 * each Render.
 */
#include "platform/render/scene_renderer.h"
#include "platform/render/skinned_mesh_renderer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/frame_budget.h"
#include "platform/render/camera.h"
#include "platform/render/image.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_quality.h"
#include "platform/render/render_settings.h"
#include "platform/render/ui_draw.h"
#include "platform/render/renderer.h"
#include "platform/render/text.h"
#include "platform/render/text_mesh.h"
#include "platform/scene.h"
#include "platform/ui/ui_renderer.h"

namespace {

// The cache entry does not keep its mesh alive; the weak pointer both detects a reused address and
// lets Purge find dead entries. Revision 0 means nothing has been uploaded yet, so a mesh must
// report another number to be uploaded.
struct GpuMesh {
  std::weak_ptr<Mesh> mesh;
  MeshHandle handle;
  unsigned long long revision = 0;  // of the data uploaded (or refused)
};

// Has no revision, unlike GpuMesh: an image is uploaded once, and changed pixels need a new Image
// object to reach the GPU.
struct GpuTexture {
  std::weak_ptr<const Image> image;
  TextureHandle handle;
};

glm::vec4 Vec4(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// Looked at when a scene has no camera: the origin from behind and above.
CameraView StandInView() {
  CameraView v;
  v.position = {0, 6, -12};
  v.rotation = Math::LookRotation(glm::normalize(glm::vec3(0, 1, 0) - v.position));
  return v;
}

}  // namespace

// Where an object stood before the last tick.
struct KeptPose {
  Ref<GameObject> owner;  // reads as none once the object is gone (its address may be reused)
  glm::vec3 position;
  glm::quat rotation;
  long long capture = 0;  // the KeepPreviousPoses call that last saw it
};

struct SceneRenderer::Impl {
  explicit Impl(Renderer& r) : renderer(r) {}
  Renderer& renderer;
  Font* font = nullptr;
  std::unique_ptr<Font> ownFont;
  bool fontTried = false;
  // The keys are used only for lookup and never dereferenced, since the object behind one may
  // already be gone.
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  std::unordered_map<const Image*, GpuTexture> textures;
  SceneRenderStats last;
  long long frames = 0;
  long long drawCalls = 0;
  bool warnedNoCamera = false;
  // -1 matches no level set so far, so the first Render always passes its parameters on.
  int quality = -1;  // the level the renderer was last set to
  const Material defaultMaterial{"Default", Color(0.8f, 0.8f, 0.8f)};
  // Kept from one drawn frame to the next, so a steady frame only updates entries in place.
  std::unordered_map<const GameObject*, KeptPose> kept;
  // Number of the latest KeepPreviousPoses call; a kept pose counts only if it carries this
  // number.
  long long capture = 0;
  // False until the first KeepPreviousPoses, so a program that never calls it draws current poses.
  bool blending = false;
  float alpha = 1;

  // The pose to draw: from the kept one towards the current one by alpha.
  bool Blended(const GameObject* go, glm::vec3& position, glm::quat& rotation) const;
  glm::mat4 WorldMatrix(const GameObject* go) const;
  MeshHandle HandleFor(const std::shared_ptr<Mesh>& mesh);
  TextureHandle TextureFor(const std::shared_ptr<const Image>& image);
  void Purge();
  Font* TextFont();
  void SubmitObject(GameObject* go);
  void SubmitSkin(SkinnedMeshRenderer* skin);
  DrawMaterial ToDraw(const Material& m, const MeshRenderer& mr);
  void DrawNotice(const std::string& text);
};

// Returns false and leaves both outputs untouched when there is nothing to blend from, so callers
// can fill them with the current pose beforehand.
bool SceneRenderer::Impl::Blended(const GameObject* go, glm::vec3& position, glm::quat& rotation) const {
  if (!blending) return false;
  const auto it = kept.find(go);
  // An object created or shown since the last capture has no pose from it and is drawn where it is
  // now, not sliding in from an old place. The owner check rejects a new object at a freed one's
  // address.
  if (it == kept.end() || it->second.capture != capture || it->second.owner.Get() != go) return false;
  const Transform* t = go->transform();
  // Alpha 0 gives the kept pose and 1 the current one: from x = 2 to x = 4 at alpha 0.25 the
  // object is drawn at 2.5.
  position = glm::mix(it->second.position, t->position(), alpha);
  rotation = glm::slerp(it->second.rotation, t->rotation(), alpha);
  return true;
}

glm::mat4 SceneRenderer::Impl::WorldMatrix(const GameObject* go) const {
  const glm::mat4 now = go->transform()->localToWorldMatrix();
  glm::vec3 p;
  glm::quat q;
  if (!Blended(go, p, q)) return now;
  // Moves the current matrix rigidly to the blended pose, keeping its scale as it is.
  const Transform* t = go->transform();
  // Read right to left: fromNow removes the current position and rotation, then toBlend applies
  // the blended ones. An object at x = 4 with scale 3, blended to 2.5, goes to the origin and then
  // to 2.5, still at scale 3. The conjugate is the inverse only for unit rotations.
  const glm::mat4 toBlend = glm::translate(glm::mat4(1), p) * glm::mat4_cast(q);
  const glm::mat4 fromNow =
      glm::mat4_cast(glm::conjugate(t->rotation())) * glm::translate(glm::mat4(1), -t->position());
  return toBlend * fromNow * now;
}

// Returns the handle for a non-null mesh, uploading only when its revision has changed. The result
// can be empty, for a mesh without triangles or a refused creation, and callers must then skip the
// draw.
MeshHandle SceneRenderer::Impl::HandleFor(const std::shared_ptr<Mesh>& mesh) {
  GpuMesh& gpu = meshes[mesh.get()];
  if (gpu.mesh.lock() != mesh) {
    // A new mesh, or another one now living at a freed one's address.
    if (gpu.handle) renderer.DestroyMesh(gpu.handle);
    gpu = GpuMesh{mesh, {}, 0};
  }
  if (gpu.revision == mesh->revision()) return gpu.handle;
  gpu.revision = mesh->revision();
  const MeshData* data = &mesh->data();
  MeshData withNormals;
  // Covers both missing normals and a count that no longer fits the positions. They are computed
  // on a copy, so the Mesh itself and its revision stay unchanged; the copy must outlive the
  // upload below, as data points into it.
  if (data->normals.size() != data->positions.size()) {
    withNormals = *data;
    RecalculateNormals(withNormals);
    data = &withNormals;
  }
  // A refused update keeps the last good shape on screen; the renderer logs why, once per
  // revision since the revision is remembered either way.
  if (gpu.handle) renderer.UpdateMesh(gpu.handle, *data);
  else if (data->TriangleCount() > 0) gpu.handle = renderer.CreateMesh(*data);
  return gpu.handle;
}

TextureHandle SceneRenderer::Impl::TextureFor(const std::shared_ptr<const Image>& image) {
  if (!image || image->Empty()) return {};
  GpuTexture& gpu = textures[image.get()];
  // As with meshes, a mismatch means a new image or a reused address. A creation that gave no
  // handle is not tried again while the same image lives.
  if (gpu.image.lock() != image) {
    if (gpu.handle) renderer.DestroyTexture(gpu.handle);
    gpu = GpuTexture{image, renderer.CreateTexture(*image)};
  }
  return gpu.handle;
}

// Frees the GPU side of meshes and images that nobody owns any more. erase returns the next
// iterator, so only the other branch advances.
void SceneRenderer::Impl::Purge() {
  for (auto it = meshes.begin(); it != meshes.end();) {
    if (it->second.mesh.expired()) {
      if (it->second.handle) renderer.DestroyMesh(it->second.handle);
      it = meshes.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textures.begin(); it != textures.end();) {
    if (it->second.image.expired()) {
      if (it->second.handle) renderer.DestroyTexture(it->second.handle);
      it = textures.erase(it);
    } else {
      ++it;
    }
  }
}

// A font given through SetFont wins; otherwise a bold default is loaded on first need. fontTried
// limits that to one attempt, so a failed load is neither repeated nor logged every frame. The
// result may be null.
Font* SceneRenderer::Impl::TextFont() {
  if (font) return font;
  if (!fontTried) {
    fontTried = true;
    FontOptions o;
    o.bold = true;
    ownFont = Font::Load(o);
    if (!ownFont) Debug::Log("SceneRenderer: no font; 3D texts are not drawn");
  }
  return ownFont.get();
}

// Combines what belongs to the material with what belongs to the renderer, so objects sharing a
// material can still differ in shadows and flash.
DrawMaterial SceneRenderer::Impl::ToDraw(const Material& m, const MeshRenderer& mr) {
  DrawMaterial d;
  d.colour = Vec4(m.color);
  d.emission = {m.emissionColor.r, m.emissionColor.g, m.emissionColor.b};
  d.texture = TextureFor(m.mainTexture);
  d.smoothness = m.smoothness;
  d.metallic = m.metallic;
  d.transparent = m.transparent;
  d.unlit = m.unlit;
  d.doubleSided = m.doubleSided;
  d.castShadows = mr.castShadows;
  d.receiveShadows = mr.receiveShadows;
  // Adds to the material's emission, so it must come after the assignment above; a flash alpha of
  // 0 adds nothing.
  d.emission += glm::vec3(mr.flash.r, mr.flash.g, mr.flash.b) * mr.flash.a;
  return d;
}

// One line over the top of the frame, such as the automatic quality drop's.
void SceneRenderer::Impl::DrawNotice(const std::string& text) {
  Font* f = TextFont();
  if (!f) return;
  UiDraw& ui = renderer.Ui();
  const glm::vec2 size = ui.Size();
  TextStyle style;
  // A frame 1080 high gives 48.6 pixels; below about 267 the floor of 12 keeps the line legible.
  style.pixelSize = std::max(size.y * 0.045f, 12.0f);
  style.align = TextAlign::Center;
  style.verticalAlign = TextVerticalAlign::Middle;
  const glm::vec2 centre(size.x * 0.5f, size.y * 0.2f);
  // The box leaves 0.8 of the text size free on each side of the measured text.
  const float w = f->Measure(text, style.pixelSize).x + style.pixelSize * 1.6f, h = style.pixelSize * 1.8f;
  ui.Rect({centre.x - w * 0.5f, centre.y - h * 0.5f, w, h}, {0.05f, 0.06f, 0.1f, 0.8f}, h * 0.5f);
  ui.Text(*f, text, centre, style);
}

// Each piece moves rigidly with its bone: the offset is applied first, in the bone's space, then
// the bone's blended matrix. Pieces are counted singly, so a skin drawn as 12 pieces adds 12 to
// the renderer count.
void SceneRenderer::Impl::SubmitSkin(SkinnedMeshRenderer* skin) {
  for (const auto& piece : skin->pieces) {
    GameObject* bone = piece.bone.Get();
    if (!bone || !piece.mesh || !bone->activeInHierarchy()) continue;
    MeshHandle handle = HandleFor(piece.mesh);
    if (!handle) continue;
    const auto& mats = skin->sharedMaterials;
    // A negative index is read as slot 0. An index past the end or an empty slot falls back to the
    // default material: with two materials, -1 uses the first and 2 the default.
    const size_t i = static_cast<size_t>(std::max(piece.material, 0));
    const Material& m = i < mats.size() && mats[i] ? *mats[i] : defaultMaterial;
    DrawMaterial d = ToDraw(m, *skin);
    d.emission += glm::vec3(piece.glow.r, piece.glow.g, piece.glow.b) * piece.glow.a;
    renderer.Submit(handle, WorldMatrix(bone) * piece.offset, d);
    ++last.renderers;
  }
}

void SceneRenderer::Impl::SubmitObject(GameObject* go) {
  for (const auto& c : go->components()) {
    Component* comp = c.get();
    if (!comp->enabled() || GameObject::Dying(comp)) continue;
    if (auto* mr = dynamic_cast<MeshRenderer*>(comp)) {
      // A skin without pieces falls through and is drawn like a plain mesh renderer. One with
      // pieces is drawn from those alone, and the loop goes on to the next component.
      if (auto* skin = dynamic_cast<SkinnedMeshRenderer*>(mr); skin && !skin->pieces.empty()) {
        SubmitSkin(skin);
        continue;
      }
      std::shared_ptr<Mesh> mesh = mr->DrawnMesh();
      if (!mesh) continue;
      MeshHandle handle = HandleFor(mesh);
      if (!handle) continue;
      std::shared_ptr<Material> shared = mr->sharedMaterial();
      const Material& m = shared ? *shared : defaultMaterial;
      renderer.Submit(handle, WorldMatrix(go), ToDraw(m, *mr));
      ++last.renderers;
    } else if (auto* tm = dynamic_cast<TextMesh*>(comp)) {
      if (tm->text.empty()) continue;
      Font* f = TextFont();
      if (!f) continue;
      const Transform* t = go->transform();
      Text3DStyle style;
      // The absolute value keeps the height positive under a mirrored scale: size 0.5 with a y
      // scale of -2 gives 1.
      style.height = tm->characterSize * std::fabs(t->lossyScale().y);
      style.colour = Vec4(tm->color);
      style.align = tm->alignment;
      style.verticalAlign = tm->anchor;
      style.outlineWidth = tm->outlineWidth;
      style.outlineColour = Vec4(tm->outlineColor);
      style.billboard = tm->billboard;
      glm::vec3 at = t->position();
      style.rotation = t->rotation();
      // The current pose is already in both variables and stays there if no blend applies.
      Blended(go, at, style.rotation);
      style.depthTest = !tm->visibleThroughWalls;
      renderer.SubmitText3D(*f, tm->text, at, style);
      ++last.texts;
    }
  }
}

SceneRenderer::SceneRenderer(Renderer& renderer) : impl_(std::make_unique<Impl>(renderer)) {
  UiRenderer::SetRenderer(&renderer);
}

// Handles are released through the renderer held by reference, so that renderer must outlive this
// object.
SceneRenderer::~SceneRenderer() {
  UiRenderer::SetRenderer(nullptr);
  for (auto& [key, gpu] : impl_->meshes)
    if (gpu.handle) impl_->renderer.DestroyMesh(gpu.handle);
  for (auto& [key, gpu] : impl_->textures)
    if (gpu.handle) impl_->renderer.DestroyTexture(gpu.handle);
}

// The font is not owned: it must stay alive while it is set. Null goes back to the default font.
void SceneRenderer::SetFont(Font* font) { impl_->font = font; }

// Call before the tick moves anything; called afterwards, it would record the new poses and leave
// nothing to blend. It visits the same scenes and applies the same alive and active tests as
// Render.
void SceneRenderer::KeepPreviousPoses() {
  Impl& m = *impl_;
  ++m.capture;
  size_t seen = 0;
  for (Scene* s : {SceneManager::GetActiveScene(), SceneManager::PersistentScene()}) {
    if (!s) continue;
    for (const auto& go : s->objects()) {
      if (!go->IsAlive() || !go->activeInHierarchy()) continue;
      KeptPose& k = m.kept[go.get()];
      // Runs for a new entry or a reused address only, so a steady frame does not rebuild
      // references.
      if (k.owner.Get() != go.get()) k.owner = Ref<GameObject>(go.get());
      const Transform* t = go->transform();
      k.position = t->position();
      k.rotation = t->rotation();
      k.capture = m.capture;
      // Counts entries stamped by this call; 10 kept against 8 seen means two are stale.
      ++seen;
    }
  }
  // Objects gone or hidden since: their entries go only when there are some.
  if (m.kept.size() > seen) std::erase_if(m.kept, [&](const auto& e) { return e.second.capture != m.capture; });
  m.blending = true;
}

void SceneRenderer::Render(glm::ivec2 frameSize, const std::function<void(UiDraw&)>& overlay) {
  FrameBudget::Scope drawing(FrameBudget::kSceneDraw);
  Impl& m = *impl_;
  Renderer& r = m.renderer;
  m.last = {};
  // Also runs on frame 0, and before anything is submitted for this frame.
  if (m.frames % 120 == 0) m.Purge();
  if (const RenderQuality::Level level = RenderQuality::Current(); level != m.quality) {
    r.SetQuality(RenderQuality::ParamsFor(level));
    m.quality = level;
  }
  r.BeginFrame(frameSize);

  m.alpha = Math::Clamp01(Engine::drawAlpha());
  if (Camera* cam = Camera::main()) {
    CameraView view = cam->View();
    m.Blended(cam->gameObject(), view.position, view.rotation);
    // Added after blending, which overwrites the position and would otherwise lose the offset.
    view.position += cam->shakeOffset;
    r.SetCamera(view);
    m.last.sceneCamera = true;
  } else {
    if (!m.warnedNoCamera) Debug::Log("SceneRenderer: the scene has no camera; showing a stand-in view");
    m.warnedNoCamera = true;
    r.SetCamera(StandInView());
  }
  DirectionalLight sun;
  if (Light* light = Light::Main()) {
    const Vector3 dir = light->transform()->forward();
    // A direction of almost zero length cannot be normalised, so the default one stays.
    if (Math::SqrMagnitude(dir) > 1e-12f) sun.direction = glm::normalize(dir);
    sun.colour = {light->color.r, light->color.g, light->color.b};
    // NaN, infinite and negative intensities all become 0, so they cannot spread into the
    // lighting.
    sun.intensity = std::isfinite(light->intensity) ? std::max(light->intensity, 0.0f) : 0.0f;
    sun.shadows = light->shadows;
    sun.shadowStrength = Math::Clamp01(light->shadowStrength);
    m.last.sceneLight = true;
  } else {
    sun.intensity = 0;  // ambient and sky only
    sun.shadows = false;
  }
  r.SetLight(sun);
  r.SetEnvironment(RenderSettings::Current());

  for (Scene* s : {SceneManager::GetActiveScene(), SceneManager::PersistentScene()}) {
    if (!s) continue;
    for (const auto& go : s->objects())
      if (go->IsAlive() && go->activeInHierarchy()) m.SubmitObject(go.get());
  }

  // The order sets what covers what: scene UI, then the notice, then the overlay, all before
  // EndFrame closes the frame.
  UiRenderer::Draw(frameSize.x, frameSize.y);
  if (const std::string notice = RenderQuality::Notice(); !notice.empty()) m.DrawNotice(notice);
  if (overlay) overlay(r.Ui());
  r.EndFrame();

  // Read after EndFrame, so that draws issued there are counted too.
  m.last.drawCalls = r.Stats().drawCalls;
  ++m.frames;
  m.drawCalls += m.last.drawCalls;
}

// The reference stays valid, but the next Render overwrites what it shows.
const SceneRenderStats& SceneRenderer::LastFrame() const { return impl_->last; }
long long SceneRenderer::frames() const { return impl_->frames; }
// Averages over all frames so far, giving 0 before the first: 300 calls in 4 frames give 75.
double SceneRenderer::AverageDrawCalls() const {
  return impl_->frames > 0 ? static_cast<double>(impl_->drawCalls) / static_cast<double>(impl_->frames) : 0.0;
}
// Includes meshes already freed until the next Purge drops them.
size_t SceneRenderer::CachedMeshes() const { return impl_->meshes.size(); }
Renderer& SceneRenderer::renderer() const { return impl_->renderer; }

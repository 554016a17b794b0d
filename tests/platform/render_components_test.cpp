/*
 * Tests the rendering components on two levels. The first tests need no window: they load and swap
 * materials, edit meshes, turn screen points into rays, and ask for the main camera and light
 * while objects are switched, hidden and destroyed. The SceneRendering tests draw real frames in a
 * hidden window, judge them by draw statistics or the centre pixel's colour, and are skipped where
 * there is no display. Log echo, the resource root and the screen size are set through static
 * calls and outlive a test, so they are set back after use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/debug.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/render/image.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/primitive_object.h"
#include "platform/render/renderer.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/skinned_mesh_renderer.h"
#include "platform/render/text_mesh.h"
#include "platform/render/window.h"
#include "platform/resource_path.h"
#include "platform/resources.h"
#include "platform/ui/ui_renderer.h"
#include "support/headless_engine.h"
#include "platform/scene.h"
#include "platform/scratch_folder.h"

namespace {

// Written without an extension, as Resources::Load takes it; bad.json below is likewise loaded as
// "bad".
constexpr const char* kDeathMaterial = "材质\\角色\\Materials\\Role_H";

// ---- materials as resources ----

TEST(MaterialResource, DeathMaterialLoadsAsADarkGreyAndIsShared) {
  auto m = Resources::Load<Material>(kDeathMaterial);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->name, "Role_H");
  // Ranges rather than exact values, so the material may be retouched as long as it stays dark and
  // grey. Red is held to green and green to blue, so red and blue may lie up to 0.1 apart.
  EXPECT_LT(m->color.r, 0.5f);
  EXPECT_NEAR(m->color.r, m->color.g, 0.05f);  // desaturated
  EXPECT_NEAR(m->color.g, m->color.b, 0.05f);
  EXPECT_EQ(Resources::Load<Material>("材质/角色/Materials/Role_H"), m);  // either separator, one instance
}

TEST(MaterialResource, OtherKindsAndMissingPathsReadAsNotLoaded) {
  // Earlier tests may have left lines behind, and the last check needs the log to hold only what
  // these loads write.
  Debug::ClearLog();
  for (const char* path : {"声音\\UI\\钟声1",               // a sound clip
                           "声音\\PlayerAudioMixer",        // JSON, but a mixer
                           "Materials\\角色\\Materials\\Role_H",  // the second try: not shipped
                           "材质\\角色\\Materials\\Nope"}) {
    EXPECT_EQ(Resources::Load<Material>(path), nullptr) << path;
  }
  // gtest evaluates the streamed message only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(Debug::Lines().empty()) << Debug::Lines().front();  // quiet: callers try another path
}

TEST(MaterialResource, BrokenMaterialFileIsLoggedAndNotLoaded) {
  ScratchFolder dir;
  // The root is saved because later tests load the shipped death material through it.
  const auto oldRoot = ResourcePath::Root();
  ResourcePath::SetRoot(dir.path);
  // Three outcomes: valid JSON with a colour of the wrong type, JSON cut off inside a string, and
  // a usable file with channels out of range. Each stream is a temporary that closes at the end of
  // its statement, so the text is written out before Load reads it.
  std::ofstream(dir.path / "bad.json") << R"({"kind": "material", "color": "red"})";
  std::ofstream(dir.path / "torn.json") << R"({"kind": "mat)";
  std::ofstream(dir.path / "good.json") << R"({"kind": "material", "color": [2, 0.5, -1], "smoothness": 0.9})";
  Debug::SetEcho(false);
  Debug::ClearLog();
  EXPECT_EQ(Resources::Load<Material>("bad"), nullptr);
  EXPECT_TRUE(Logged("\"bad\" is unusable: \"color\""));
  EXPECT_EQ(Resources::Load<Material>("torn"), nullptr);
  EXPECT_TRUE(Logged("\"torn\" is unusable: not valid JSON"));
  auto good = Resources::Load<Material>("good");
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->name, "good");  // named after its file when the file names none
  // Red 2 becomes 1, green 0.5 stays, blue -1 becomes 0, and the alpha that the three-number list
  // leaves out reads as 1.
  EXPECT_EQ(good->color, Color(1, 0.5f, 0, 1));  // clamped to 0..1
  EXPECT_FLOAT_EQ(good->smoothness, 0.9f);
  Debug::SetEcho(true);
  ResourcePath::SetRoot(oldRoot);
}

// ---- renderers, materials and meshes ----

class RenderComponents : public HeadlessEngineTest {};

TEST_F(RenderComponents, SetMaterialReplacesTheFirstSlotOnly) {
  auto skin = Material::Create("Skin", Color(1, 0.8f, 0.7f));
  auto cloth = Material::Create("Cloth", Color(0.2f, 0.3f, 0.9f));
  auto death = Resources::Load<Material>(kDeathMaterial);
  ASSERT_NE(death, nullptr);

  GameObject* body = engine.Create("Body");
  auto* skinned = body->AddComponent<SkinnedMeshRenderer>();
  // Two slots, so that a SetMaterial which replaced the whole list or touched the second slot
  // would show.
  skinned->sharedMaterials = {skin, cloth};
  EXPECT_EQ(body->GetComponent<MeshRenderer>(), skinned);  // found as a mesh renderer too
  skinned->SetMaterial(death);
  ASSERT_EQ(skinned->sharedMaterials.size(), 2u);
  EXPECT_EQ(skinned->sharedMaterials[0], death);
  EXPECT_EQ(skinned->sharedMaterials[1], cloth);

  GameObject* head = engine.Create("Head");
  auto* plain = AddPrimitive(head, PrimitiveType::Sphere);
  plain->sharedMaterials.clear();
  plain->SetMaterial(death);  // an empty list grows to one
  EXPECT_EQ(plain->sharedMaterial(), death);

  // A renderer's own material is a copy: tinting it leaves the shared death material alone.
  Material* own = plain->material();
  own->color = Color(1, 0, 0);
  // material() has put the copy into this renderer's slot, so sharedMaterial() no longer gives the
  // death material. The other renderer keeps its own list and still holds the shared one.
  EXPECT_NE(plain->sharedMaterial(), death);
  EXPECT_EQ(plain->material(), own);  // made once
  EXPECT_NE(death->color, Color(1, 0, 0));
  EXPECT_EQ(skinned->sharedMaterials[0], death);

  Debug::SetEcho(false);
  // Null is refused: the slot keeps its material and a log line names the object. Turning echo off
  // does not stop the log from recording, so the line can still be searched for.
  plain->SetMaterial(nullptr);
  Debug::SetEcho(true);
  EXPECT_EQ(plain->material(), own);
  EXPECT_TRUE(engine.LogContains("no material given on \"Head\""));
}

TEST_F(RenderComponents, EditingAFiltersMeshLeavesTheSharedPrimitiveAlone) {
  GameObject* a = engine.Create("A");
  GameObject* b = engine.Create("B");
  AddPrimitive(a, PrimitiveType::Cube);
  AddPrimitive(b, PrimitiveType::Cube);
  auto* fa = a->GetComponent<MeshFilter>();
  auto* fb = b->GetComponent<MeshFilter>();
  // Both filters must start on one shared mesh, or the later checks that the other cube is
  // untouched would prove nothing.
  ASSERT_EQ(fa->sharedMesh, fb->sharedMesh);
  const auto primitive = fb->sharedMesh;
  const size_t count = primitive->vertexCount();

  // The first call to mesh() gives this filter a copy of its own, and later calls return that same
  // copy. Edits therefore go through mesh(), while sharedMesh on the other filter still points at
  // the primitive.
  Mesh* own = fa->mesh();
  ASSERT_NE(own, primitive.get());
  // SetVertices must raise the revision, so that whoever kept the old number can tell that the
  // shape has changed.
  const auto before = own->revision();
  std::vector<Vector3> moved = own->vertices();
  for (Vector3& v : moved) v.y += 1;
  own->SetVertices(moved);
  EXPECT_GT(own->revision(), before);
  EXPECT_EQ(own->normals().size(), count);  // same count: the normals still fit
  EXPECT_EQ(fa->mesh(), own);
  EXPECT_EQ(fb->sharedMesh, primitive);
  // The cube's top is at 0.5, and raising every vertex by 1 puts the copy's top at 1.5. The bounds
  // follow SetVertices without a separate call.
  EXPECT_FLOAT_EQ(primitive->bounds().max.y, 0.5f);
  EXPECT_FLOAT_EQ(own->bounds().max.y, 1.5f);

  own->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});  // another count: old normals and uvs go
  EXPECT_TRUE(own->normals().empty());
  EXPECT_TRUE(own->uv().empty());
}

TEST_F(RenderComponents, MainCameraPrefersTheTaggedOneAmongEnabledActiveCameras) {
  EXPECT_EQ(Camera::main(), nullptr);
  GameObject* first = engine.Create("First");
  auto* firstCam = first->AddComponent<Camera>();
  GameObject* tagged = engine.Create("Tagged");
  tagged->tag = "MainCamera";
  auto* taggedCam = tagged->AddComponent<Camera>();

  // The untagged camera was made earlier, so only the tag can explain this answer.
  EXPECT_EQ(Camera::main(), taggedCam);
  taggedCam->SetEnabled(false);
  EXPECT_EQ(Camera::main(), firstCam);
  taggedCam->SetEnabled(true);
  // A camera drops out in two ways, by its own switch or through its object, and both must fall
  // back to the untagged one.
  tagged->SetActive(false);
  EXPECT_EQ(Camera::main(), firstCam);
  first->SetActive(false);
  // With both objects inactive the answer is null, not the last camera found.
  EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(RenderComponents, MainCameraFollowsSceneOrderNotTheOrderCamerasWereMade) {
  // Made first but kept across loads: the active scene's objects come before it.
  GameObject* kept = engine.Create("Kept");
  auto* keptCam = kept->AddComponent<Camera>();
  DontDestroyOnLoad(kept);
  GameObject* here = engine.Create("Here");
  auto* hereCam = here->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), hereCam);
  here->SetActive(false);
  EXPECT_EQ(Camera::main(), keptCam);
  // Tagging alone is not proved by the next check, since the other camera is off and this is the
  // sole candidate. The check after hereCam is enabled again decides it.
  kept->tag = "MainCamera";
  here->SetActive(true);
  hereCam->SetEnabled(false);
  EXPECT_EQ(Camera::main(), keptCam);
  hereCam->SetEnabled(true);
  EXPECT_EQ(Camera::main(), keptCam);  // the tagged one wins over scene order
  // An object kept across loads does not go with its scene, so the test destroys it by hand.
  Destroy(kept);
}

// The sun is looked up every frame from the lights that exist; the answer must follow lights
// made, switched, hidden and destroyed as a walk of the scene would.
TEST_F(RenderComponents, TheSunIsTheFirstEnabledLightInSceneOrder) {
  EXPECT_EQ(Light::Main(), nullptr);
  GameObject* kept = engine.Create("KeptSun");
  auto* keptLight = kept->AddComponent<Light>();
  DontDestroyOnLoad(kept);
  EXPECT_EQ(Light::Main(), keptLight);
  GameObject* here = engine.Create("Sun");
  auto* hereLight = here->AddComponent<Light>();
  EXPECT_EQ(Light::Main(), hereLight);  // made later, but the active scene comes first
  hereLight->SetEnabled(false);
  EXPECT_EQ(Light::Main(), keptLight);
  hereLight->SetEnabled(true);
  kept->SetActive(false);
  EXPECT_EQ(Light::Main(), hereLight);
  Destroy(here);
  EXPECT_EQ(Light::Main(), nullptr);  // on its way out at once, the other one hidden
  engine.RunFrames(1);                // and gone
  EXPECT_EQ(Light::Main(), nullptr);
  // The light itself was never disabled, so showing its object is enough to bring it back.
  kept->SetActive(true);
  EXPECT_EQ(Light::Main(), keptLight);
  Destroy(kept);
}

TEST_F(RenderComponents, ScreenRaysUseTheBottomLeftFrameOfTheMouse) {
  // No window is open in this test, so the size that screen points are measured against is given
  // by hand.
  InputState::SetScreenSize({800, 600});
  GameObject* go = engine.Create("Cam");
  go->transform()->SetPosition({2, 5, -8});
  go->transform()->LookAt({0, 0, 0});
  auto* cam = go->AddComponent<Camera>();
  cam->fieldOfView = 45;

  // (400, 300) is the middle of 800 by 600, so the ray must run along the camera's forward axis.
  // It starts on the near plane, not at the camera's position.
  const Ray centre = cam->ScreenPointToRay({400, 300, 0});
  const Vector3 forward = go->transform()->forward();
  EXPECT_NEAR(glm::dot(centre.direction, forward), 1.0f, 1e-5f);
  EXPECT_NEAR(glm::length(centre.origin - (go->transform()->position() + forward * cam->nearClipPlane)), 0, 1e-4f);

  // Up on the screen is up in the world: y grows upwards, as Input::mousePosition does.
  const Ray high = cam->ScreenPointToRay({400, 550, 0});
  // 550 is 250 pixels above the middle, so the ray must lean towards the camera's up axis; with y
  // flipped the product would be negative.
  EXPECT_GT(glm::dot(high.direction, go->transform()->up()), 0.1f);
  const Vector3 above = cam->WorldToScreenPoint(Vector3(0, 1, 0));
  const Vector3 below = cam->WorldToScreenPoint(Vector3(0, -1, 0));
  EXPECT_GT(above.y, below.y);

  for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1.5f, 2, 3), Vector3(-3, 0.5f, -1)}) {
    // The z of the screen point carries the depth. Without it x and y name a whole ray, and the
    // way back could not find the point again.
    const Vector3 s = cam->WorldToScreenPoint(p);
    const Vector3 back = cam->ScreenToWorldPoint(s);
    EXPECT_NEAR(glm::length(back - p), 0, 1e-3f);
  }
  InputState::SetScreenSize({0, 0});
}

// ---- drawing a scene (needs a display) ----

bool HaveDisplay() {
  // A variable that is set but empty counts as no display.
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

// Builds a window, a renderer and a scene renderer in that order, since each needs the one before,
// then a small scene with a tagged camera at z = -6 facing the origin and one light. Tests add
// cubes and either read the statistics after Render or sample the middle of the frame with
// Centre().
class SceneRendering : public HeadlessEngineTest {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    WindowOptions o;
    o.width = 160;
    o.height = 120;
    o.hidden = true;
    o.highDpi = false;
    window_ = Window::Create(o);
    ASSERT_NE(window_, nullptr) << "DISPLAY is set but no GL 3.3 window opened";
    RendererOptions ro;
    ro.msaaSamples = 0;
    ro.shadowMapSize = 512;
    renderer_ = Renderer::Create(ro);
    ASSERT_NE(renderer_, nullptr);
    scene_ = std::make_unique<SceneRenderer>(*renderer_);

    GameObject* cam = engine.Create("MainCamera");
    cam->tag = "MainCamera";
    cam->transform()->SetPosition({0, 0, -6});
    cam->AddComponent<Camera>();
    GameObject* sun = engine.Create("Light");
    sun->transform()->SetEulerAngles({30, 20, 0});
    light_ = sun->AddComponent<Light>();
    // With shadows off no shadow pass is drawn, which the check for zero shadow draw calls relies
    // on.
    light_->shadows = false;
  }
  void TearDown() override {
    // The scene renderer refers to the renderer, and the window brings the GL context, so they go
    // in reverse order of creation. gtest also calls TearDown after a skipped or failed SetUp,
    // when these pointers may be null; reset() then does nothing.
    scene_.reset();
    UiRenderer::Shutdown();
    renderer_.reset();
    window_.reset();
  }
  // Each call makes a new material but uses the shared primitive mesh, so cubes of one colour
  // still have separate materials.
  GameObject* Cube(const char* name, Vector3 at, Color colour) {
    GameObject* go = engine.Create(name);
    go->transform()->SetPosition(at);
    AddPrimitive(go, PrimitiveType::Cube, Material::Create(name, colour));
    return go;
  }
  // Draws a fresh frame before reading, so a change made since the last call shows in the returned
  // pixel.
  uint32_t Centre() {
    scene_->Render(window_->DrawableSize());
    const Image img = renderer_->ReadPixels();
    return img.PixelRgba(img.width / 2, img.height / 2);
  }
  // Red sits in the top byte, then green, blue and alpha: 0xE61A1AFF gives R 230, G 26 and B 26.
  static int R(uint32_t p) { return p >> 24; }
  static int G(uint32_t p) { return (p >> 16) & 255; }
  static int B(uint32_t p) { return (p >> 8) & 255; }

  std::unique_ptr<Window> window_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<SceneRenderer> scene_;
  Light* light_ = nullptr;
};

TEST_F(SceneRendering, EveryVisibleEnabledRendererIsDrawnOnce) {
  // The centres are at x = -1.5, -0.5, 0.5 and 1.5; the cubes are one unit wide, so they stand
  // side by side without overlapping.
  for (int i = 0; i < 4; ++i) Cube("Cube", {-1.5f + i, 0, 2}, Color(0.2f, 0.6f, 0.9f));
  // The camera looks towards +z from z = -6, so this cube is 14 units behind it.
  Cube("Behind", {0, 0, -20}, Color(1, 1, 1));                     // submitted, culled
  Cube("Off", {0, 1, 2}, Color(1, 1, 1))->GetComponent<MeshRenderer>()->SetEnabled(false);
  GameObject* parent = engine.Create("Hidden");
  Cube("Child", {0, -1, 2}, Color(1, 1, 1))->transform()->SetParent(parent->transform());
  // The child stays active itself and is hidden only through its parent.
  parent->SetActive(false);
  engine.Create("NoMesh")->AddComponent<MeshRenderer>();
  GameObject* label = engine.Create("Timer");
  label->AddComponent<TextMesh>()->text = "00:70";

  scene_->Render(window_->DrawableSize());
  const SceneRenderStats& s = scene_->LastFrame();
  // The row of four plus "Behind" makes five. The disabled renderer, the hidden child and the
  // renderer without a mesh are not counted. Culling comes after this count, so the renderer's own
  // figures show 1 culled and 4 instances.
  EXPECT_EQ(s.renderers, 5);
  EXPECT_EQ(s.texts, 1);
  EXPECT_TRUE(s.sceneCamera && s.sceneLight);
  const RenderStats& d = renderer_->Stats();
  EXPECT_EQ(d.culled, 1);
  EXPECT_EQ(d.shadowDrawCalls, 0);
  EXPECT_EQ(d.instances, 4);
  EXPECT_EQ(d.sceneDrawCalls, 1 + 1 + 1);  // the cubes share a mesh and a material's kind: one batch; the sky; one text run
  EXPECT_EQ(s.drawCalls, d.drawCalls);
  EXPECT_EQ(scene_->CachedMeshes(), 1u);  // every cube shares the primitive
}

TEST_F(SceneRendering, MaterialSwapLightAndMeshEditsShowOnScreen) {
  GameObject* cube = Cube("Red", {0, 0, 0}, Color(0.9f, 0.1f, 0.1f));
  const uint32_t red = Centre();
  // Lighting decides the exact values, so only the gap between the channels is tested.
  EXPECT_GT(R(red), G(red) + 60) << std::hex << red;

  cube->GetComponent<MeshRenderer>()->SetMaterial(Resources::Load<Material>(kDeathMaterial));
  const uint32_t grey = Centre();
  EXPECT_LT(std::abs(R(grey) - G(grey)), 20) << std::hex << grey;
  EXPECT_LT(std::abs(G(grey) - B(grey)), 30) << std::hex << grey;

  // The sum of the three channels is the brightness to beat. The next frame differs only in the
  // light's intensity, so a drop of more than 30 in that sum comes from the light.
  const int lit = R(grey) + G(grey) + B(grey);
  light_->intensity = 0.2f;
  const uint32_t dim = Centre();
  EXPECT_LT(R(dim) + G(dim) + B(dim), lit - 30);

  // Moving the cube's own vertices away uploads the new shape: the centre shows the sky.
  Mesh* mesh = cube->GetComponent<MeshFilter>()->mesh();
  std::vector<Vector3> away = mesh->vertices();
  // 50 units sideways at a distance of 6 takes the cube far out of view, though its transform has
  // not moved.
  for (Vector3& v : away) v.x += 50;
  mesh->SetVertices(away);
  const uint32_t sky = Centre();
  EXPECT_GT(B(sky), R(sky)) << std::hex << sky;
  EXPECT_EQ(scene_->CachedMeshes(), 2u);  // the primitive and the edited copy

  // The copy goes with its object; its GPU mesh is freed at the next clean-up.
  Destroy(cube);
  // Destroy finishes with the engine's frame, so one is run before the mesh is expected to go.
  engine.RunFrames(1);
  // The cached mesh is let go in the course of drawn frames, so Render is called here instead of
  // running more engine frames.
  for (int i = 0; i < 121; ++i) scene_->Render(window_->DrawableSize());
  EXPECT_EQ(scene_->CachedMeshes(), 1u);  // the primitive lives on; the copy is gone
}

TEST_F(SceneRendering, SceneWithoutCameraOrLightStillDraws) {
  Destroy(GameObject::Find("MainCamera"));
  Destroy(GameObject::Find("Light"));
  // Lets both removals finish, so the frames below find neither a camera nor a light.
  engine.RunFrames(1);
  Cube("Cube", {0, 1, 0}, Color(0.9f, 0.9f, 0.9f));
  Debug::SetEcho(false);
  // Drawn twice, because a message repeated on every frame would show only from the second one on.
  scene_->Render(window_->DrawableSize());
  scene_->Render(window_->DrawableSize());
  Debug::SetEcho(true);
  EXPECT_FALSE(scene_->LastFrame().sceneCamera);
  EXPECT_FALSE(scene_->LastFrame().sceneLight);
  // The cube is still submitted, so a missing camera or light does not make Render skip the
  // scene's objects.
  EXPECT_EQ(scene_->LastFrame().renderers, 1);
  EXPECT_EQ(engine.LogCount("the scene has no camera"), 1);  // said once, not every frame
}

}  // namespace

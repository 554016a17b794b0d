/*
 * Draws one fixed scene twice through the renderer in a hidden window and saves the second frame
 * as an image. Meshes and the floor texture are made once, before the loop. Each pass then sets
 * the camera, light and environment, queues meshes and 3D names, draws the UI and calls EndFrame,
 * which does the rendering. The queues are emptied between frames, so everything is submitted
 * again on each pass.
 */
#include "platform/render/render_demo.h"

#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/debug.h"
#include "platform/render/renderer.h"
#include "platform/render/text.h"
#include "platform/render/window.h"

namespace {

// The scale applies first, then the rotation, then the translation, so a scale stretches the mesh
// along its own axes and leaves the position alone.
glm::mat4 Pose(const glm::vec3& position, const glm::quat& rotation = glm::quat(1, 0, 0, 0),
               const glm::vec3& scale = glm::vec3(1.0f)) {
  return glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation) * glm::scale(glm::mat4(1.0f), scale);
}

glm::quat AboutZ(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1)); }
// Positive degrees turn +z towards +x, so AboutY(90) takes (0, 0, 1) to (1, 0, 0).
glm::quat AboutY(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)); }

struct Meshes {
  MeshHandle floor, box, sphere, capsule, limb, cylinder;
};

// A rag-doll-ish figure out of primitives: trunk capsule, head sphere, arm and leg capsules.
void SubmitFighter(Renderer& r, const Meshes& m, const glm::vec3& at, float yaw, const glm::vec3& colour,
                   const glm::vec3& skin, float armRaise) {
  glm::quat facing = AboutY(yaw);
  // Offsets are turned by the yaw before being added to the position, so the figure turns as one
  // piece about the vertical line through it. With a yaw of 180 the offset x = 0.16 lands at
  // -0.16.
  auto world = [&](const glm::vec3& local) { return at + facing * local; };
  DrawMaterial body{glm::vec4(colour, 1.0f)};
  body.smoothness = 0.35f;
  DrawMaterial head{glm::vec4(skin, 1.0f)};
  head.smoothness = 0.2f;
  DrawMaterial dark{glm::vec4(0.18f, 0.18f, 0.22f, 1.0f)};
  r.Submit(m.capsule, Pose(world({0, 1.05f, 0}), facing, glm::vec3(0.62f, 0.5f, 0.5f)), body);
  r.Submit(m.sphere, Pose(world({0, 1.72f, 0}), facing, glm::vec3(0.52f)), head);
  r.Submit(m.limb, Pose(world({-0.16f, 0.35f, 0}), facing), dark);
  r.Submit(m.limb, Pose(world({0.16f, 0.35f, 0}), facing), dark);
  // Arms hang from the shoulders; each hand sits at the end of its arm.
  for (float side : {-1.0f, 1.0f}) {
    // The arm on side -1 takes the full raise and the other 30% of it: a raise of 50 gives angles
    // of -75 and +40 degrees.
    float lift = side < 0 ? armRaise : armRaise * 0.3f;
    // The swing happens in the figure's own frame and the facing turns the result; swapping the
    // factors would swing the arms about the world's z axis. The sign of side moves each arm
    // outwards.
    glm::quat arm = facing * AboutZ(side * (25.0f + lift));
    glm::vec3 shoulder = world({side * 0.36f, 1.42f, 0.05f});
    // Limb and hand are placed 0.3 and 0.66 down the arm's own axis from the shoulder, so both
    // follow the raise.
    glm::vec3 centre = shoulder + arm * glm::vec3(0, -0.3f, 0);
    r.Submit(m.limb, Pose(centre, arm), body);
    r.Submit(m.sphere, Pose(shoulder + arm * glm::vec3(0, -0.66f, 0), facing, glm::vec3(0.22f)), head);
  }
}

}  // namespace

bool RenderDemoScreenshot(const std::string& path, int width, int height) {
  WindowOptions wo;
  wo.title = "ragbrawl render demo";
  wo.width = width;
  wo.height = height;
  wo.hidden = true;
  wo.highDpi = false;
  // The window comes first because Renderer::Create needs a current OpenGL context. Locals are
  // destroyed in reverse order, so the renderer goes while the window still exists.
  std::unique_ptr<Window> window = Window::Create(wo);
  if (!window) return false;
  std::unique_ptr<Renderer> renderer = Renderer::Create();
  std::unique_ptr<Font> font = Font::Load({"Noto Sans CJK SC", true});
  if (!renderer || !font) return false;
  Renderer& r = *renderer;

  Meshes m;
  // A placeholder that gives the floor a handle; each frame replaces its contents through
  // UpdateMesh.
  m.floor = r.CreateMesh(MeshData::Plane({1.0f, 1.0f}, 1));
  m.box = r.CreateMesh(MeshData::Box());
  m.sphere = r.CreateMesh(MeshData::Sphere(0.5f, 32, 16));
  m.capsule = r.CreateMesh(MeshData::Capsule(0.5f, 2.0f, 32, 8));
  m.limb = r.CreateMesh(MeshData::Capsule(0.12f, 0.7f, 16, 4));
  m.cylinder = r.CreateMesh(MeshData::Cylinder(0.5f, 1.0f, 32));

  // A chequer texture for the stage floor.
  Image tiles;
  tiles.width = tiles.height = 64;
  tiles.rgba.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Two by two squares of 32 texels: (0, 0) sums to 0 and is light, (40, 10) sums to 1 and is
      // darker.
      bool light = ((x / 32) + (y / 32)) % 2 == 0;
      uint8_t v = light ? 255 : 226;
      uint8_t* p = &tiles.rgba[(y * 64 + x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  TextureHandle tileTexture = r.CreateTexture(tiles);

  // The frame follows the drawable's size, which need not equal the requested width and height.
  glm::ivec2 size = window->DrawableSize();
  CameraView camera;
  camera.position = {0.0f, 5.0f, -11.0f};
  // The look direction must have unit length, hence the normalize. The view goes from behind
  // (negative z) forwards and down to the stage.
  camera.rotation = glm::quatLookAtLH(glm::normalize(glm::vec3(0.0f, 1.2f, 2.5f) - camera.position), glm::vec3(0, 1, 0));
  camera.fieldOfView = 50.0f;

  for (int frame = 0; frame < 2; ++frame) {  // the second frame has a warm glyph atlas
    r.BeginFrame(size);
    r.SetCamera(camera);
    r.SetLight({});
    r.SetEnvironment({});

    DrawMaterial floor{glm::vec4(0.62f, 0.78f, 0.56f, 1.0f)};
    floor.texture = tileTexture;
    floor.smoothness = 0.1f;
    // Stretch the uv with the plane so the chequer stays 2 m wide.
    MeshData stage = MeshData::Plane({24.0f, 24.0f}, 1);
    // With uvs from 0 to 1, six repeats over 24 units make a repeat 4 units wide and each of its
    // two squares 2. It relies on the repeat wrapping set by CreateTexture.
    for (glm::vec2& uv : stage.uvs) uv *= 6.0f;
    // The update must precede Submit, which works out the draw's centre and radius from the bounds
    // of the latest upload.
    r.UpdateMesh(m.floor, stage);
    r.Submit(m.floor, Pose({0, 0, 0}), floor);

    // Stage edge and props.
    DrawMaterial edge{glm::vec4(0.93f, 0.74f, 0.35f, 1.0f)};
    for (int side = 0; side < 4; ++side) {
      // Quarter turns carry one bar to the four sides: side 1 moves (0, 0.2, 12) to (12, 0.2, 0).
      // The length 24.4 is the stage's 24 plus half a bar's width at each end, which fills the
      // corners.
      glm::quat q = AboutY(90.0f * side);
      r.Submit(m.box, Pose(q * glm::vec3(0, 0.2f, 12.0f), q, {24.4f, 0.4f, 0.4f}), edge);
    }
    DrawMaterial crate{glm::vec4(0.78f, 0.52f, 0.30f, 1.0f)};
    crate.smoothness = 0.15f;
    r.Submit(m.box, Pose({-5.0f, 0.6f, 4.0f}, AboutY(20.0f), glm::vec3(1.2f)), crate);
    r.Submit(m.box, Pose({-5.6f, 0.4f, 2.6f}, AboutY(-10.0f), glm::vec3(0.8f)), crate);
    DrawMaterial pillar{glm::vec4(0.55f, 0.62f, 0.85f, 1.0f)};
    pillar.smoothness = 0.6f;
    r.Submit(m.cylinder, Pose({5.0f, 1.5f, 5.0f}, glm::quat(1, 0, 0, 0), {1.2f, 3.0f, 1.2f}), pillar);
    DrawMaterial glass{glm::vec4(0.45f, 0.85f, 1.0f, 0.35f)};
    glass.smoothness = 0.9f;
    r.Submit(m.sphere, Pose({3.6f, 0.8f, 0.2f}, glm::quat(1, 0, 0, 0), glm::vec3(1.6f)), glass);
    DrawMaterial glow{glm::vec4(1.0f, 0.85f, 0.2f, 1.0f)};
    glow.emission = {0.6f, 0.45f, 0.0f};
    glow.metallic = 0.8f;
    glow.smoothness = 0.8f;
    r.Submit(m.cylinder, Pose({0.0f, 2.55f, 0.3f}, glm::quat(1, 0, 0, 0), {0.35f, 0.18f, 0.35f}), glow);

    SubmitFighter(r, m, {0.0f, 0.0f, 0.3f}, 180.0f, {0.90f, 0.25f, 0.22f}, {1.0f, 0.84f, 0.70f}, 50.0f);
    SubmitFighter(r, m, {-2.6f, 0.0f, 2.2f}, 150.0f, {0.22f, 0.48f, 0.92f}, {0.95f, 0.80f, 0.66f}, 0.0f);
    SubmitFighter(r, m, {2.4f, 0.0f, 3.4f}, 210.0f, {0.98f, 0.80f, 0.22f}, {0.90f, 0.74f, 0.60f}, 20.0f);

    Text3DStyle name;
    name.height = 0.42f;
    name.outlineWidth = 0.08f;
    name.colour = {1, 1, 1, 1};
    // Names repeat the x and z of the fighters above, so move them together. The first is higher,
    // above the glowing cylinder at y 2.55.
    r.SubmitText3D(*font, "玩家", {0.0f, 3.0f, 0.3f}, name);
    r.SubmitText3D(*font, "厨师", {-2.6f, 2.45f, 2.2f}, name);
    r.SubmitText3D(*font, "拳击手", {2.4f, 2.45f, 3.4f}, name);

    UiDraw& ui = r.Ui();
    glm::vec2 s = ui.Size();
    // Sizes follow the height alone: 1440 rows give k = 2, whatever the width.
    const float k = s.y / 720.0f;  // the layout is made for 720 rows
    // Rectangles from the top-left (x >= 0) or from the right/bottom edges (negative x / y).
    auto box = [&](float x, float y, float w, float h) {
      // On a 1280x720 frame, x = -196 with width 176 spans 1084 to 1260, a margin of 20. A
      // negative coordinate still places the left or top edge, so it must exceed the size to stay
      // on screen.
      return PixelRect{x < 0 ? s.x + x * k : x * k, y < 0 ? s.y + y * k : y * k, w * k, h * k};
    };
    auto at = [&](float x, float y) { return glm::vec2(x < 0 ? s.x + x * k : x * k, y < 0 ? s.y + y * k : y * k); };

    TextStyle title;
    title.pixelSize = 96.0f * k;
    title.align = TextAlign::Center;
    title.verticalAlign = TextVerticalAlign::Middle;
    title.colour = {1.0f, 0.93f, 0.35f, 1.0f};
    title.outlineWidth = 5.0f * k;
    title.outlineColour = {0.35f, 0.12f, 0.05f, 1.0f};
    ui.Text(*font, "击倒对方", {s.x * 0.5f, s.y * 0.2f}, title);

    ui.Rect(box(-196, 20, 176, 58), {0.08f, 0.1f, 0.16f, 0.6f}, 16.0f * k);
    TextStyle timer;
    timer.pixelSize = 34.0f * k;
    timer.align = TextAlign::Center;
    timer.verticalAlign = TextVerticalAlign::Middle;
    // The anchor is the centre of the panel above: -196 + 88 across and 20 + 29 down.
    ui.Text(*font, "01:10", at(-108, 49), timer);

    // Joystick and buttons as on a phone.
    ui.Rect(box(40, -240, 200, 200), {1, 1, 1, 0.22f}, 100.0f * k);
    // Shares its centre with the larger square: 100 + 40 equals 40 + 100 across, and -180 + 40
    // equals -240 + 100 down.
    ui.Rect(box(100, -180, 80, 80), {1, 1, 1, 0.55f}, 40.0f * k);
    ui.Rect(box(-170, -170, 130, 130), {0.92f, 0.3f, 0.25f, 0.85f}, 65.0f * k);
    ui.Rect(box(-300, -120, 100, 100), {0.25f, 0.55f, 0.95f, 0.85f}, 50.0f * k);
    TextStyle button;
    button.pixelSize = 34.0f * k;
    button.align = TextAlign::Center;
    button.verticalAlign = TextVerticalAlign::Middle;
    button.outlineWidth = 2.0f * k;
    button.outlineColour = {0, 0, 0, 0.5f};
    // Labels sit at the button centres, -170 + 65 here and -300 + 50, -120 + 50 for the next;
    // moving a button means recomputing its label.
    ui.Text(*font, "攻击", at(-105, -105), button);
    ui.Text(*font, "跳", at(-250, -70), button);

    TextStyle small;
    small.pixelSize = 20.0f * k;
    small.colour = {0.1f, 0.12f, 0.18f, 0.85f};
    ui.Text(*font, "游戏结束 · ragbrawl", at(20, 20), small);
    r.EndFrame();
  }
  // These are the figures of the last finished frame, the second one.
  const RenderStats& st = r.Stats();
  Debug::Log("RenderDemo: " + std::to_string(st.drawCalls) + " draw calls (" + std::to_string(st.shadowDrawCalls) +
             " shadow, " + std::to_string(st.uiDrawCalls) + " ui), " + std::to_string(st.triangles) + " triangles");
  // The pixels come from the renderer's own frame target, so the window need not be visible.
  return SavePng(path, r.ReadPixels());
}

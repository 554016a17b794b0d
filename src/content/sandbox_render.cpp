/*
 * Builds a fixed showcase of render features: textured, glossy, transparent, glowing and loaded
 * materials, plus 3D text and two physics-driven crates. Small helpers create the material and the
 * primitive for each object, and the registered callback places them in front of a still camera.
 * Nothing here runs per frame; after the build only the crates move, by physics. Materials that
 * need more than colour and smoothness are changed before they are handed to their object.
 */
#include "content/sandbox_render.h"

#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/camera.h"
#include "platform/render/image.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/primitive_object.h"
#include "platform/render/render_settings.h"
#include "platform/render/text_mesh.h"
#include "platform/resources.h"
#include "platform/scene.h"

namespace Content {
namespace {

// Light tiles with a soft seam, for a floor whose scale reads at a glance.
std::shared_ptr<Image> FloorTiles() {
  // A 256 pixel square with tiles of 32 pixels, which makes 8 by 8 tiles at four bytes per pixel.
  auto img = std::make_shared<Image>();
  img->width = img->height = 256;
  img->rgba.resize(256 * 256 * 4);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // Tiles alternate by the parity of column plus row: pixel (40, 10) is in column 1, row 0, so
      // the sum is odd and the tile is the darker one.
      const bool light = ((x / 32) + (y / 32)) % 2 == 0;
      const bool seam = x % 32 == 0 || y % 32 == 0;
      // The seam wins over the tile shade; it is the first pixel row and column of each tile.
      // Values stay near white so that the floor's own colour can tint them.
      const uint8_t v = seam ? 200 : (light ? 255 : 232);
      // Rows follow one another, so pixel (2, 1) starts at byte (256 + 2) * 4 = 1032.
      uint8_t* p = &img->rgba[static_cast<size_t>(y * 256 + x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  return img;
}

// Returns the material still open to changes, which the glass and the lamp below rely on.
std::shared_ptr<Material> Paint(const char* name, Color c, float smoothness = 0.3f) {
  auto m = Material::Create(name, c);
  m->smoothness = smoothness;
  return m;
}

// Returns the object so that callers can go on to turn it or add physics. The scale is applied to
// the primitive, so sizes are given there.
GameObject* Prop(Scene& s, const char* name, PrimitiveType type, Vector3 at, Vector3 scale,
                 std::shared_ptr<Material> material) {
  GameObject* go = s.CreateGameObject(name);
  go->transform()->SetPosition(at);
  go->transform()->SetLocalScale(scale);
  AddPrimitive(go, type, std::move(material));
  return go;
}

}  // namespace

void RegisterRenderSandbox() {
  SceneManager::Register("SandboxRender", [](Scene& s) {
    s.CreateGameObject("RenderSettings")->AddComponent<RenderSettings>();

    GameObject* floor = Prop(s, "Floor", PrimitiveType::Plane, {0, 0, 0}, {2, 1, 2},
                             Paint("Floor", Color(0.62f, 0.78f, 0.56f), 0.1f));
    floor->tag = "Floor";
    // Set on the material just made for this floor; the tile shades combine with its green.
    floor->GetComponent<MeshRenderer>()->sharedMaterial()->mainTexture = FloorTiles();
    auto* ground = floor->AddComponent<BoxCollider>();
    ground->size = {10, 0.2f, 10};
    // Half the 0.2 thickness down, which puts the collider's top at height 0, level with the
    // visible plane.
    ground->center = {0, -0.1f, 0};

    GameObject* light = s.CreateGameObject("Light");
    light->transform()->SetEulerAngles({50, 30, 0});
    light->AddComponent<Light>()->intensity = 1.1f;

    GameObject* cam = s.CreateGameObject("MainCamera");
    cam->tag = "MainCamera";
    cam->transform()->SetPosition({0, 5, -11});
    // Needs the position set first, since it turns the camera from where it stands.
    cam->transform()->LookAt({0, 1, 1.5f});
    cam->AddComponent<Camera>()->fieldOfView = 50;

    // Height 0.6 is half the edge of 1.2, so the cube rests on the floor; the sphere below follows
    // the same rule with 0.7 and 1.4.
    Prop(s, "Cube", PrimitiveType::Cube, {-4, 0.6f, 2}, Vector3(1.2f), Paint("Red", Color(0.9f, 0.27f, 0.22f)));
    Prop(s, "Sphere", PrimitiveType::Sphere, {-1.6f, 0.7f, 3}, Vector3(1.4f),
         Paint("Blue", Color(0.22f, 0.48f, 0.92f), 0.7f));
    Prop(s, "Capsule", PrimitiveType::Capsule, {1.2f, 1, 2.5f}, Vector3(0.8f, 0.5f, 0.8f),
         Paint("Yellow", Color(0.98f, 0.8f, 0.22f)));
    Prop(s, "Cylinder", PrimitiveType::Cylinder, {4, 1, 3.5f}, {1.2f, 1, 1.2f},
         Paint("Violet", Color(0.58f, 0.42f, 0.86f), 0.55f));
    auto glass = Paint("Glass", Color(0.45f, 0.85f, 1, 0.35f), 0.9f);
    // Goes with the colour's alpha of 0.35.
    glass->transparent = true;
    Prop(s, "Glass", PrimitiveType::Sphere, {2.8f, 0.6f, 0.2f}, Vector3(1.2f), glass);
    auto glow = Paint("Glow", Color(1, 0.85f, 0.2f), 0.8f);
    glow->emissionColor = Color(0.6f, 0.45f, 0);
    Prop(s, "Lamp", PrimitiveType::Sphere, {-2.8f, 2.6f, 5}, Vector3(0.5f), glow);

    // Grey as a fallen fighter, from the shared death material.
    auto grey = Resources::Load<Material>("材质\\角色\\Materials\\Role_H");
    // A missing asset falls back to a plain grey, so the scene still builds. The quarter turn
    // about z lays the capsule on its side.
    Prop(s, "Fallen", PrimitiveType::Capsule, {-0.2f, 0.4f, 0.6f}, Vector3(0.8f, 0.5f, 0.8f),
         grey ? grey : Paint("Grey", Color(0.36f, 0.36f, 0.38f)))
        ->transform()
        ->SetEulerAngles({0, 70, 90});

    // Crates that drop onto the floor: what physics moves, the renderer follows.
    const Vector3 drops[] = {{-0.5f, 2.5f, 4.5f}, {0.3f, 4, 4.8f}};
    // The crates start 1.5 m apart in height and 0.8 m apart in x, so they land one after the
    // other.
    for (const Vector3& at : drops) {
      GameObject* crate = Prop(s, "Crate", PrimitiveType::Cube, at, Vector3(0.8f),
                               Paint("Wood", Color(0.78f, 0.52f, 0.3f), 0.15f));
      // Tilted, so that they meet the floor with a corner and tumble instead of landing flat.
      crate->transform()->SetEulerAngles({10, 25, 5});
      // Without the collider a crate would fall through the floor; without the body it would hang
      // in the air.
      crate->AddComponent<BoxCollider>();
      crate->AddComponent<Rigidbody>()->mass = 2;
    }

    GameObject* timer = s.CreateGameObject("Timer");
    timer->transform()->SetPosition({0, 3.4f, 3});
    auto* text = timer->AddComponent<TextMesh>();
    // A fixed sample; nothing in this scene counts it down.
    text->text = "00:70";
    text->characterSize = 0.8f;
  });
}
}  // namespace Content

/*
 * Registers a minimal scene, built when it is loaded: one floor block with its collider, and one
 * light. No camera or manager is added.
 */
#include "content/sandbox_scenes.h"

#include "platform/physics/box_collider.h"
#include "platform/render/light.h"
#include "platform/render/primitive_object.h"
#include "platform/scene.h"

namespace Content {
void RegisterSandboxScenes() {
  // The least scene that runs: a floor and a light.
  SceneManager::Register("SandboxEmpty", [](Scene& s) {
    GameObject* floor = s.CreateGameObject("Floor");
    floor->tag = "Floor";
    // With a thickness of 1 this puts the floor's top at height 0.
    floor->transform()->SetPosition({0, -0.5f, 0});
    floor->transform()->SetLocalScale({20, 1, 20});
    floor->AddComponent<BoxCollider>();
    AddPrimitive(floor, PrimitiveType::Cube);
    GameObject* light = s.CreateGameObject("Light");
    light->transform()->SetEulerAngles({50, 30, 0});
    light->AddComponent<Light>();
  });
}
}  // namespace Content

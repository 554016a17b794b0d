#include "content/sandbox_scenes.h"

#include "platform/scene.h"

namespace Content {
void RegisterSandboxScenes() {
  SceneManager::Register("SandboxEmpty", [](Scene& s) {
    GameObject* floor = s.CreateGameObject("Floor");
    floor->tag = "Floor";
  });
}
}  // namespace Content

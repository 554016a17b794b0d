/*
 * Registers the scene of four fighters placed evenly on a circle round the arena's centre. The
 * callback runs with a fresh Scene and builds the light, the two floors and the fighters, then the
 * three manager objects and the camera. Its sizes come from one constant BrawlTuning, so arena,
 * ground height and spawn distance stay in step.
 */
#include "content/sandbox_brawl.h"

#include <cmath>
#include <string>

#include "ai/ai_manager.h"
#include "combat/down_manager.h"
#include "content/camera_rig.h"
#include "content/fighter_roots.h"
#include "content/scene_kit.h"
#include "fighter/balance_manager.h"
#include "platform/render/light.h"
#include "platform/render/primitive_object.h"
#include "platform/scene.h"

namespace Content {

// The values are built on the first call and shared by reference; being const, they cannot be
// changed at run time.
const BrawlTuning& Brawl() {
  static const BrawlTuning tuning;
  return tuning;
}

void RegisterBrawlSandbox() {
  SceneManager::Register("SandboxBrawl", [](Scene& s) {
    const BrawlTuning& t = Brawl();
    Kit::Sky(s);
    GameObject* sun = s.CreateGameObject("Light");
    sun->transform()->SetEulerAngles(Vector3(52, 35, 0));
    sun->AddComponent<Light>()->intensity = 1.1f;

    // The arena's top is at height 0; the ground lies far below.
    GameObject* arena = Kit::Block(s, "Arena", PrimitiveType::Cube, Vector3(0, -0.5f, 0),
                                   Vector3(t.arenaSize, 1, t.arenaSize), Kit::Paint("Arena", Color(0.78f, 0.7f, 0.55f)));
    arena->tag = "Floor";
    // Half the block's thickness is taken off as well, so with arenaHeight 6 the centre is at -6.5
    // and the top at -6.
    GameObject* ground = Kit::Block(s, "Ground", PrimitiveType::Cube, Vector3(0, -t.arenaHeight - 0.5f, 0),
                                    Vector3(80, 1, 80), Kit::Paint("Ground", Color(0.45f, 0.58f, 0.42f)));
    ground->tag = "Floor";

    // Four fighters on the diagonals, each facing the centre.
    for (int i = 0; i < 4; ++i) {
      // Radians: 45 degrees plus a quarter turn per fighter. For i = 0 and distance 3 the place is
      // about (2.12, 0, 2.12).
      const float a = 0.7853982f + 1.5707964f * static_cast<float>(i);
      const Vector3 at(t.spawnDistance * std::sin(a), 0, t.spawnDistance * std::cos(a));
      GameObject* root = SpawnFighterRoot(s, false, at);
      root->name = "AI" + std::to_string(i + 1);
      root->transform()->SetRotation(Math::LookRotation(-at));
    }
    s.CreateGameObject("BalanceManager")->AddComponent<BalanceManager>();
    s.CreateGameObject("DownManager")->AddComponent<DownManager>();
    s.CreateGameObject("AIManager")->AddComponent<AIManager>();

    // Nobody to follow: the camera overlooks the arena.
    GameObject* rig = BuildCameraRig(s, Vector3(0));
    if (Transform* camera = rig->transform()->Find("MainCamera")) {
      camera->SetLocalPosition(Vector3(0, 6.5f, -9));
      // Must follow the move, as the view direction is worked out from the camera's position.
      camera->LookAt(Vector3(0, 0, 0.5f));
    }
  });
}

}  // namespace Content

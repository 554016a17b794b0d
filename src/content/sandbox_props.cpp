/*
 * Builds one long test course of stage mechanisms and keeps it busy without input. Two fighters
 * are steered round closed waypoint loops through simulated sticks, a timer moves the sliding
 * platform to and fro, and another drops balls on the clay block. The walkers are built before the
 * mechanisms because the turret and the gate take the first walker as an argument. All drivers are
 * attached here and hold references that they test before use.
 */
#include "content/sandbox_props.h"

#include <vector>

#include "content/props.h"
#include "content/fighter_roots.h"
#include "content/rig_templates.h"
#include "content/scene_kit.h"
#include "fighter/balance_manager.h"
#include "fighter/mobility_control_single.h"
#include "fighter/my_joystick_pack.h"
#include "mechanisms/an_object_move.h"
#include "platform/input/joystick.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"

namespace Content {
namespace {

using Kit::Block;
using Kit::Paint;

// Steers a fighter's stick through a loop of waypoints on the ground.
class PropsWalker : public Component {
 public:
  Ref<Joystick> stick;
  // The rig's body, not the root: the distance to a waypoint is measured from here.
  Ref<GameObject> trunk;
  // World positions whose height is ignored; after the last one the loop starts again at the
  // first.
  std::vector<Vector3> waypoints;
  float reach = 0.9f;  // how close counts as there
  size_t next = 0;

  void FixedUpdate() override {
    if (!stick || !trunk || waypoints.empty()) return;
    Vector3 d = waypoints[next] - trunk->transform()->position();
    d.y = 0;
    // On arrival only the index moves on, and the new direction is set in the next step. Past this
    // test the distance is at least reach, so the normalising below never gets a zero vector.
    if (Math::Magnitude(d) < reach) {
      next = (next + 1) % waypoints.size();
      return;
    }
    d = Math::Normalize(d);
    // World x and z map directly to the stick's two axes, at full deflection: a waypoint straight
    // ahead along +z gives (0, 1).
    stick->SetSimulated(d.x, d.z);
  }
};

// Presses the sliding platform's buttons: a step each interval, turning at the limits.
class PlatformButtons : public Component {
 public:
  Ref<AnObjectMove> platform;
  float interval = 0.6f;

  void Start() override { StartCoroutine(Press()); }
  bool WantsUpdate() const override { return false; }

 private:
  // Keeps its direction until the platform's local x meets a limit, then flips before pressing, so
  // no press pushes on past the limit. Moving left is taken to raise x, hence the test against
  // maxValue. A platform that is gone ends the routine for good.
  Routine Press() {
    bool left = true;
    for (;;) {
      co_await WaitForSeconds{interval};
      AnObjectMove* move = platform.Get();
      if (!move) co_return;
      const float x = move->transform()->localPosition().x;
      if (left && x >= move->maxValue) left = false;
      if (!left && x <= move->minValue) left = true;
      move->LeftRightMove(left);
    }
  }
};

// Drops a heavy ball on the clay block now and then, hard enough to dent it.
class ClayDropper : public Component {
 public:
  Vector3 from{0};
  float interval = 5;

  void Start() override { StartCoroutine(Drop()); }
  bool WantsUpdate() const override { return false; }

 private:
  // At most one ball exists at a time: the previous one is destroyed just before the next appears,
  // which keeps balls from piling up. The first falls after one full interval.
  Routine Drop() {
    // Tested before the destroy because it is empty on the first round.
    Ref<GameObject> last;
    for (;;) {
      co_await WaitForSeconds{interval};
      if (last) Destroy(last.Get());
      GameObject* ball = Block(*gameObject()->scene(), "ClayHammer", PrimitiveType::Sphere, from, Vector3(0.4f),
                               Paint("Hammer", Color(0.3f, 0.3f, 0.35f)), true);
      ball->AddComponent<Rigidbody>()->mass = 4;
      last = ball;
    }
  }
};

struct Walker {
  GameObject* root = nullptr;
  RoleGame* rig = nullptr;
};

// Rig, controls and assembly come first, as the mobility control that the pack needs is looked up
// on the finished root. The stick is a child of the root, so each walker has its own.
Walker SpawnWalker(Scene& s, const std::string& name, RoleType kind, Vector3 at, std::vector<Vector3> route) {
  Walker w;
  w.root = s.CreateGameObject(name);
  w.root->tag = "Player";
  w.root->transform()->SetPosition(at);
  GameObject* rigRoot = BuildRig(kind, w.root->transform());
  w.rig = rigRoot->GetComponent<RoleGame>();
  AddFighterControls(w.root, false);
  AssembleSingleRig(w.root, rigRoot);
  GameObject* stickObject = NewGameObject(name + "Stick", w.root->transform());
  auto* stick = stickObject->AddComponent<Joystick>();
  // With the three real inputs off, only PropsWalker sets this stick; otherwise a key press could
  // steer both walkers at once.
  stick->pointerInput = stick->keyboardInput = stick->controllerInput = false;
  auto* pack = w.root->AddComponent<MyJoystickPack>();
  pack->joystick = stick;
  pack->mobilitySingle = w.root->GetComponent<MobilityControlSingle>();
  pack->ifJoystick = true;
  auto* walker = w.root->AddComponent<PropsWalker>();
  walker->stick = stick;
  // Without a rig the trunk stays empty and PropsWalker does nothing.
  walker->trunk = w.rig ? w.rig->body : Ref<GameObject>();
  walker->waypoints = std::move(route);
  return w;
}

void Build(Scene& s) {
  Kit::Sky(s);
  Kit::AudioManagerObject(s);
  GameObject* light = s.CreateGameObject("Light");
  light->transform()->SetEulerAngles(Vector3(50, 30, 0));
  light->AddComponent<Light>()->intensity = 1.1f;

  GameObject* floor = Block(s, "Floor", PrimitiveType::Cube, Vector3(0, -0.5f, 0), Vector3(40, 1, 40),
                            Paint("Floor", Color(0.55f, 0.62f, 0.5f)), true);
  floor->tag = "Floor";
  // Its centre at half its 1 cm thickness puts the underside exactly on the floor and the top just
  // above it.
  Block(s, "Walkway", PrimitiveType::Cube, Vector3(0, 0.005f, 0), Vector3(5, 0.01f, 26),
        Paint("Walkway", Color(0.78f, 0.74f, 0.66f)), false);

  // The walkers: one lap up the walkway's left lane, back down its right, through every prop.
  Walker first = SpawnWalker(s, "WalkerA", RoleType::Chef, Vector3(-1, 0, -12),
                             {{-1, 0, -8}, {-1, 0, -4}, {-1, 0, 0.5f}, {-1, 0, 4.5f}, {-1, 0, 9}, {-1, 0, 12},
                              {1, 0, 12}, {1, 0, 8}, {1, 0, 4.5f}, {4, 0, 4.5f}, {4, 0, 0}, {1, 0, -4}, {1, 0, -12},
                              {-1, 0, -12}});
  // Leaves the lane where the barrier stands, at z = 5 and 5 m wide, so from x = -2.5 to 2.5. It
  // passes at x = 4 on the way up and x = -4 on the way back. The last waypoint is the spawn
  // point, which closes the lap.
  SpawnWalker(s, "WalkerB", RoleType::Boxer, Vector3(1, 0, -12),
                              {{1, 0, -8}, {1, 0, -4}, {1, 0, 0.5f}, {4, 0, 3}, {4, 0, 6}, {1, 0, 9}, {1, 0, 12},
                               {-1, 0, 12}, {-1, 0, 6}, {-4, 0, 6}, {-4, 0, 3}, {-1, 0, 0}, {-1, 0, -12},
                               {1, 0, -12}});
  s.CreateGameObject("BalanceManager")->AddComponent<BalanceManager>();

  Props::SlowingPuddle(s, Vector3(0, 0, -8), Vector2(4, 2.5f));
  Props::Windmill(s, Vector3(3.5f, 0, -4), Vector3(0, 1, -4), Vector3(4, 2, 1.5f));
  // Aims at the first walker's body, or gets null when that walker has no rig.
  Props::Turret(s, Vector3(-4.5f, 0, -1), first.rig ? first.rig->body.Get() : nullptr);
  Props::Sweeper(s, Vector3(0, 0, 0), 4.2f);
  // The barrier lets the first walker through; the second one goes round it. A key crate
  // beside the switch plate locks the barrier when pushed onto it.
  GameObject* key = Block(s, "KeyCrate", PrimitiveType::Cube, Vector3(-6, 0.35f, 5.5f), Vector3(0.7f),
                          Paint("KeyCrate", Color(0.95f, 0.8f, 0.25f)), true);
  // The crate needs a body to be pushed; it starts 1.5 m from the plate along z.
  key->AddComponent<Rigidbody>()->mass = 3;
  Props::SwitchGate(s, Vector3(0, 0, 5), Vector3(5, 1.8f, 0.3f), first.root, key, Vector3(-6, 0, 4));
  Props::WreckingBall(s, Vector3(0, 5.2f, 8.5f), 4, 5);
  GameObject* clay = Props::ClayBlock(s, Vector3(-5, 0, 9), 1.2f);
  // Three metres above the clay and slightly off its centre. It is taken from the block's real
  // position, so moving the clay moves the drop with it.
  s.CreateGameObject("ClayDropper")->AddComponent<ClayDropper>()->from =
      clay->transform()->position() + Vector3(0.2f, 3, 0.1f);
  GameObject* platform = Props::SlidingPlatform(s, Vector3(0, 0, 14.5f), -1.5f, 1.5f, 0.5f);
  // PlatformButtons reads its limits from this component, so they need setting only on the
  // platform.
  s.CreateGameObject("PlatformButtons")->AddComponent<PlatformButtons>()->platform =
      platform->GetComponent<AnObjectMove>();
  Props::GrabHook(s, Vector3(7, 0.7f, -6), {});
  Props::RollingBall(s, Vector3(4, 0.3f, -6), 3);  // rolls into the hook's zone
  Props::StickyPost(s, Vector3(7, 0, 1));
  Props::RollingBall(s, Vector3(4, 0.3f, 1), 3);  // rolls into the sticky post
  Props::Bunting(s, Vector3(-2.5f, 2.6f, 12.5f), Vector3(2.5f, 2.6f, 12.5f), 9);

  // Crates to cut with a swipe, in clear view of the camera.
  SplitScheduler* cutter = Props::SwipeCutter(s);
  // Three crates share one cutter. They stand at z = -15.5, between the camera at -24 and the
  // walkers' start at -12.
  for (float x : {-3.f, 0.f, 3.f}) Props::CuttableCrate(s, Vector3(x, 0, -15.5f), 0.9f, cutter);

  GameObject* eye = s.CreateGameObject("MainCamera");
  eye->tag = "MainCamera";
  eye->transform()->SetPosition(Vector3(0, 11, -24));
  // Comes after the position is set, because the direction depends on it.
  eye->transform()->LookAt(Vector3(0, 0, -2));
  eye->AddComponent<Camera>()->fieldOfView = 60;
}

}  // namespace

void RegisterPropsSandbox() { SceneManager::Register("SandboxProps", Build); }

}  // namespace Content

/*
 * Registers four scenes with a single fighter on a plain floor, each exercising one ability
 * through a small driver component. Every scene lays the common floor and balance manager, then
 * assembles the fighter, then attaches the driver and points it at the control it operates. The
 * drivers call the same public methods a control button or stick would, on a coroutine timer or in
 * the fixed step.
 */
#include "content/sandbox_fighters.h"

#include <cmath>

#include "combat/attack_control_single.h"
#include "combat/jumping_control_single.h"
#include "content/look.h"
#include "content/fighter_roots.h"
#include "content/rig_templates.h"
#include "fighter/balance_manager.h"
#include "fighter/create_player_single.h"
#include "fighter/mobility_control_single.h"
#include "fighter/my_joystick_pack.h"
#include "platform/input/joystick.h"
#include "platform/physics/box_collider.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace Content {
namespace {

// Presses the attack button every `period` seconds and lets go shortly after.
class SandboxAttacker : public Component {
 public:
  Ref<AttackControlSingle> attack;
  float period = 1.5f;

  void Start() override { StartCoroutine(Loop()); }
  bool WantsUpdate() const override { return false; }

 private:
  // The hold is taken out of the second wait, so presses stay one period apart: press at 1.5 s,
  // release at 1.7 s, next press at 3 s. The period must therefore exceed kHold.
  Routine Loop() {
    constexpr float kHold = 0.2f;
    co_await WaitForSeconds{period};
    for (;;) {
      if (attack) attack->Attack(true);
      co_await WaitForSeconds{kHold};
      if (attack) attack->Attack(false);
      co_await WaitForSeconds{period - kHold};
    }
  }
};

// Presses a floor jump every couple of seconds.
class SandboxJumper : public Component {
 public:
  Ref<JumpingControlSingle> jumping;
  float period = 2;

  void Start() override { StartCoroutine(Loop()); }
  bool WantsUpdate() const override { return false; }

 private:
  Routine Loop() {
    for (;;) {
      // Waiting first leaves the fighter two seconds to settle before its first jump.
      co_await WaitForSeconds{period};
      if (jumping) jumping->Jumping();
    }
  }
};

// Holds the stick fully over and turns it once round in `lapSeconds`.
class SandboxStickDriver : public Component {
 public:
  Ref<Joystick> joystick;
  float lapSeconds = 20;

  // The angle comes straight from the clock, so no error builds up over the laps. At 5 s of a 20 s
  // lap it is a quarter turn and the stick reads (1, 0); the sine and cosine pair keeps its length
  // at 1. lapSeconds must not be zero.
  void FixedUpdate() override {
    if (!joystick) return;
    const float a = 2 * 3.14159265f * Time::time / lapSeconds;
    joystick->SetSimulated(std::sin(a), std::cos(a));
  }
};

// Adding the count first keeps seed 0 from wrapping below zero in unsigned arithmetic; it yields
// the last kind.
RoleType SandboxKind() {
  const unsigned long long seed = Random::seed();
  return static_cast<RoleType>((seed + kRoleTypeCount - 1) % kRoleTypeCount);
}


// The root carries the controls; rig is the RoleGame component on the rig below it.
struct SandboxFighter {
  GameObject* root = nullptr;
  RoleGame* rig = nullptr;
};

// The order matters: the rig needs the root as its parent, and the controls must be on the root
// before AssembleSingleRig joins the two.
SandboxFighter Fighter(Scene& s, bool player) {
  SandboxFighter f;
  f.root = s.CreateGameObject("Fighter");
  f.root->tag = "Player";
  GameObject* rigRoot = BuildRig(SandboxKind(), f.root->transform());
  f.rig = rigRoot->GetComponent<RoleGame>();
  AddFighterControls(f.root, player);
  AssembleSingleRig(f.root, rigRoot);
  return f;
}

void Common(Scene& s) {
  SandboxFloor(s);
  s.CreateGameObject("BalanceManager")->AddComponent<BalanceManager>();
}

}  // namespace

void SandboxFloor(Scene& s) {
  GameObject* floor = s.CreateGameObject("Floor");
  floor->tag = "Floor";
  // Half the box's thickness of 1, which puts the walking surface at height 0.
  floor->transform()->SetPosition(Vector3(0, -0.5f, 0));
  auto* box = floor->AddComponent<BoxCollider>();
  box->size = Vector3(80, 1, 80);
  Look* look = floor->AddComponent<Look>();
  look->shape = LookShape::Box;
  // Copied from the collider, so what is seen matches what is stood on.
  look->size = box->size;
  look->color = Color(0.55f, 0.62f, 0.5f);
}

void RegisterFighterSandboxes() {
  SceneManager::Register("SandboxStand", [](Scene& s) {
    Common(s);
    Fighter(s, true);
  });
  SceneManager::Register("SandboxWalk", [](Scene& s) {
    Common(s);
    SandboxFighter f = Fighter(s, true);
    GameObject* stickObject = s.CreateGameObject("Joystick");
    auto* stick = stickObject->AddComponent<Joystick>();
    auto* pack = f.root->AddComponent<MyJoystickPack>();
    // The pack links the two ends: the stick that the driver turns and the fighter's own mobility
    // control.
    pack->joystick = stick;
    pack->mobilitySingle = f.root->GetComponent<MobilityControlSingle>();
    pack->ifJoystick = true;
    stickObject->AddComponent<SandboxStickDriver>()->joystick = stick;
  });
  SceneManager::Register("SandboxJump", [](Scene& s) {
    Common(s);
    SandboxFighter f = Fighter(s, true);
    f.root->AddComponent<SandboxJumper>()->jumping = f.root->GetComponent<JumpingControlSingle>();
  });
  SceneManager::Register("SandboxSwing", [](Scene& s) {
    Common(s);
    SandboxFighter f = Fighter(s, true);
    // Fighter has already assembled the rig by now, so a control added here is not yet joined to
    // it. SetPlayer below has to run before the attacker's first press, which comes 1.5 s after
    // its start.
    auto* attack = f.root->AddComponent<AttackControlSingle>();
    attack->ifPlayer = true;
    f.root->GetComponent<CreatePlayerSingle>()->SetPlayer(0);  // the new control onto the rig too
    f.root->AddComponent<SandboxAttacker>()->attack = attack;
  });
}

}  // namespace Content

/*
 * Builds two fighting scenes and drives them by timers in place of a player. Both lay the same
 * stage, spawn fighters through one helper and then attach a driver component to the attacker's
 * root, wired to the control found on that root. The duel driver also steers in the fixed step,
 * while the skill driver only runs a coroutine. The controls must already be on the root when a
 * driver is wired, so the fighter is built first.
 */
#include "content/sandbox_combat.h"

#include "content/sandbox_fighters.h"

#include "combat/attack_control_single.h"
#include "combat/down_manager.h"
#include "combat/skills_control_single.h"
#include "content/combat_content.h"
#include "content/look.h"
#include "content/fighter_roots.h"
#include "content/rig_templates.h"
#include "fighter/balance_manager.h"
#include "fighter/create_player_single.h"
#include "fighter/mobility_control_single.h"
#include "platform/physics/box_collider.h"
#include "platform/render/light.h"
#include "platform/time.h"

namespace Content {
namespace {

// Presses attack every `period` seconds and holds it `hold` seconds; between presses walks the
// fighter back to arm's reach of its opponent, turning its trunk as the joystick would.
class DuelDriver : public Component {
 public:
  Ref<AttackControlSingle> attack;
  Ref<MobilityControlSingle> mobility;
  Ref<RoleGame> opponent;
  // A cycle is 0.7 s released (period - hold) and 0.8 s held, so hold has to stay below period.
  float period = 1.5f;
  float hold = 0.8f;
  float reach = 0.8f;

  void Start() override { StartCoroutine(Presses()); }

  // Turning goes on even within reach; only the walking stops there. Nothing happens while ifMove
  // is off or either fighter's parts are missing.
  void FixedUpdate() override {
    if (!mobility || !mobility->ifMove || !mobility->game || !opponent || !opponent->body) return;
    Transform* trunk = mobility->game->transform();
    Vector3 to = opponent->body->transform()->position() - trunk->position();
    // Dropping the height keeps the turn about the vertical axis, so the trunk does not pitch
    // towards a higher or lower opponent.
    to.y = 0;
    // Almost on top of each other there is no usable direction to normalise.
    if (Math::Magnitude(to) < 0.05f) return;
    const Quaternion look = Math::LookRotation(Math::Normalize(to), Math::Up());
    // Turns by a fraction of the remaining angle: a step of 0.02 s gives 0.05 of it, so the turn
    // slows as it closes in.
    trunk->SetRotation(Math::Lerp(trunk->rotation(), look, Time::deltaTime * 2.5f));
    if (Math::Magnitude(to) > reach) mobility->ForwardMove(MobilityControlSingle::IMoveStatus::forward);
  }

 private:
  // The wait comes first, so the first press falls 0.7 s after the start. The reference is tested
  // again after each wait, since the fighter may have gone meanwhile.
  Routine Presses() {
    for (;;) {
      co_await WaitForSeconds{period - hold};
      if (attack) attack->Attack(true);
      co_await WaitForSeconds{hold};
      if (attack) attack->Attack(false);
    }
  }
};

// Asks for its fighter's skill every `period` seconds.
class SkillDriver : public Component {
 public:
  Ref<SkillsControlSingle> skills;
  float period = 5;
  // Delay before the first request; period applies only from then on.
  float first = 1;

  void Start() override { StartCoroutine(Requests()); }
  bool WantsUpdate() const override { return false; }

 private:
  Routine Requests() {
    co_await WaitForSeconds{first};
    for (;;) {
      if (skills) skills->Skills();
      co_await WaitForSeconds{period};
    }
  }
};

void Stage(Scene& s) {
  SandboxFloor(s);
  GameObject* sun = s.CreateGameObject("Light");
  sun->transform()->SetEulerAngles(Vector3(50, -30, 0));
  sun->AddComponent<Light>();
  s.CreateGameObject("BalanceManager")->AddComponent<BalanceManager>();
  s.CreateGameObject("DownManager")->AddComponent<DownManager>();
}

// A fighter root with one rig of the kind and every control, facing along yaw.
RoleGame* Fighter(Scene& s, const std::string& name, RoleType kind, const Vector3& at, float yaw, bool player,
                  bool withSkill) {
  // Lives until the function returns, so it spans the root's creation and the whole assembly.
  BuildScope scope;
  GameObject* root = s.CreateGameObject(name);
  root->tag = "Player";
  root->transform()->SetPositionAndRotation(at, Math::Euler(0, yaw, 0));
  return BuildSingleRigFighter(root, kind, player, withSkill);
}

// Wraps at the end of the list: with six kinds, kind 5 and n = 1 give kind 0.
RoleType KindAfter(RoleType kind, int n) { return static_cast<RoleType>((static_cast<int>(kind) + n) % kRoleTypeCount); }

// The count is added before 1 is taken off so that seed 0 does not go below zero: it gives kind 5,
// and seed 1 gives kind 0.
RoleType SeedKind() { return static_cast<RoleType>((Random::seed() + kRoleTypeCount - 1) % kRoleTypeCount); }

}  // namespace

void RegisterCombatSandbox() {
  // Away from the world origin, so the knock-away push (outwards from the origin through the
  // contact) carries the target away from its striker instead of up.
  SceneManager::Register("SandboxDuel", [](Scene& s) {
    Stage(s);
    const RoleType kind = SeedKind();
    RoleGame* striker = Fighter(s, "Striker", kind, Vector3(0, 0, 10), 0, true, false);
    // Stands 0.85 m ahead, just outside the driver's reach of 0.8, and is turned by 180 degrees to
    // face the striker.
    RoleGame* target = Fighter(s, "Target", KindAfter(kind, 1), Vector3(0, 0, 10.85f), 180, false, false);
    // The returned RoleGame sits on the rig; the controls are on its parent, the fighter root.
    GameObject* root = striker->transform()->parent()->gameObject();
    auto* driver = root->AddComponent<DuelDriver>();
    driver->attack = root->GetComponent<AttackControlSingle>();
    driver->mobility = root->GetComponent<MobilityControlSingle>();
    driver->opponent = target;
  });
  SceneManager::Register("SandboxSkills", [](Scene& s) {
    Stage(s);
    for (int i = 0; i < kRoleTypeCount; ++i) {
      const auto kind = static_cast<RoleType>(i);
      // Six kinds stand 6 m apart, from x = -15 to x = 15, each with its own target 1.1 m ahead.
      const float x = -15.f + 6.f * static_cast<float>(i);
      RoleGame* user = Fighter(s, RoleTypeName(kind), kind, Vector3(x, 0, 10), 0, false, true);
      Fighter(s, std::string(RoleTypeName(kind)) + "Target", KindAfter(kind, 1), Vector3(x, 0, 11.1f), 180, false, false);
      GameObject* root = user->transform()->parent()->gameObject();
      auto* driver = root->AddComponent<SkillDriver>();
      driver->skills = root->GetComponent<SkillsControlSingle>();
      // Staggers the first requests by a quarter second: 1, 1.25 and so on up to 2.25 s.
      driver->first = 1 + 0.25f * static_cast<float>(i);
    }
  });
}

}  // namespace Content

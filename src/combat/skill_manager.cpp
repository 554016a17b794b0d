/*
 * Fires a rig's ready skills on one event and times their effects. Skill() tries them in turn; one
 * that starts clears its flag, reports through Fired() and leaves the undoing and re-arming to
 * coroutines. The throw and the needle borrow the fighter's attack control for their swing, and
 * strengthen raises the threshold in its DownControlSingle for a while. Spawned copies are marked
 * with the fighter root, which DownControlSingle::AttackerOf() follows to credit their hits.
 */
#include "combat/skill_manager.h"

#include "ai/ai_trigger.h"
#include "combat/attack_control_single.h"
#include "combat/attack_status.h"
#include "combat/create_object.h"
#include "combat/down_control_single.h"
#include "core/event_center.h"
#include "fighter/mobility_control_single.h"
#include "fighter/role_game.h"
#include "fighter/set_mobility_control.h"
#include "frontend/start_sound.h"
#include "platform/anim/animator.h"
#include "platform/debug.h"
#include "platform/telemetry.h"

namespace {
// Seconds. The re-arm times of the throw, speed-up, strengthen and shield start when the effect
// ends, so speed-up is ready again 8 + 10 = 18 s after firing. Those of the needle and the clones
// count from the firing itself.
constexpr float kThrowSwing = 0.8f;
constexpr float kThrowLength = 1;
constexpr float kThrowRearm = 0.5f;
constexpr float kNeedleSwing = 0.4f;
constexpr float kNeedleRearm = 0.6f;
constexpr float kNeedleSpawn = 0.3f;
constexpr float kSpeedUpLength = 8;
constexpr float kSpeedUpRearm = 10;
constexpr float kCloneRearm = 30;
constexpr float kStrengthenLength = 8;
constexpr float kStrengthenRearm = 5;
constexpr float kShieldLength = 10;
constexpr float kShieldRearm = 10;
const Vector3 kThrowHandScale(3, 2, 3);
const Vector3 kStrongChestScale(1.2f, 1.6f, 1.6f);

// Adding and removing both build their callback here, from the same object and handler, so the
// removal matches what was added.
CallBack<> SkillListener(SkillManager* self, void (SkillManager::*handler)()) { return CallBack<>::Of(self, handler); }

// Null in gives null out, so calls can be nested up the arm without checks between them.
GameObject* Parent(GameObject* go) {
  Transform* p = go ? go->transform()->parent() : nullptr;
  return p ? p->gameObject() : nullptr;
}

// The hand, its forearm and its upper arm.
void ArmChain(GameObject* hand, bool armed) {
  GameObject* fore = Parent(hand);
  GameObject* upper = Parent(fore);
  for (GameObject* part : {hand, fore, upper})
    if (part)
      for (AttackStatus* status : part->GetComponents<AttackStatus>()) status->ifAttackStatus = armed;
}

// Creates the list on first use, so callers may append to it directly afterwards.
void AddIgnored(std::optional<std::vector<Ref<GameObject>>>& list, GameObject* body) {
  if (!list) list.emplace();
  list->emplace_back(body);
}
}  // namespace

void SkillManager::Awake() { EventCenter::AddListener(EventTypes::Skill, SkillListener(this, &SkillManager::OnSkill)); }

void SkillManager::OnDestroy() {
  if (EventCenter::HasEntry(EventTypes::Skill))
    EventCenter::RemoveListener(EventTypes::Skill, SkillListener(this, &SkillManager::OnSkill));
}

void SkillManager::OnSkill() { Skill(); }

GameObject* SkillManager::FighterRoot() const { return roleGame ? Parent(roleGame->gameObject()) : nullptr; }

// Reuses a mark the copy already has, so the fighter is set on that one instead of on a second
// component. Without a fighter root the copy stays as it is.
void SkillManager::MarkSpawned(GameObject* copy) const {
  GameObject* root = FighterRoot();
  if (!copy || !root) return;
  auto* mark = copy->GetComponent<SpawnedBy>();
  (mark ? mark : copy->AddComponent<SpawnedBy>())->fighter = root;
}

void SkillManager::Fired(const char* skill) {
  Telemetry::Count(gameObject(), "skills");
  GameObject* root = FighterRoot();
  Telemetry::Event("skill", root ? root->name : gameObject()->name, skill);
  // Every skill is heard as it starts, the throw's sound as much as the others'.
  if (startSound) startSound->InitializeSound();
}

// The ifs are independent: all skills that are ready fire on the same request. An inactive rig
// ignores it and keeps its flags.
void SkillManager::Skill() {
  activeSelfs = gameObject()->activeInHierarchy();
  if (!activeSelfs) return;
  if (ifThrowing) ThrowingWeapon();
  if (ifNeedle) Needle();
  if (ifSpeedUp) SpeedUp();
  if (ifCloned) Cloned();
  if (ifStrengthen) Strengthen();
  if (ifSwordShield) SwordShield();
}

void SkillManager::ThrowingWeapon() {
  ifThrowing = false;
  Ref<AttackControlSingle> attack;
  if (roleGame) {
    GameObject* root = FighterRoot();
    attack = root ? root->GetComponent<AttackControlSingle>() : nullptr;
    // A throw while an arm swing runs is refused; so is one without an attack control to swing.
    if (!attack || !attack->IfJointAttack()) {
      // Refused before anything else has changed, so the skill is ready again at once, with no
      // sound, count or timer.
      ifThrowing = true;
      return;
    }
    Animator* controller = attack->roleGame ? attack->roleGame->animator.Get() : nullptr;
    if (controller) controller->SetTrigger("side");
    attack->SetAllCut(true);
    // Stays off until OnTimeThrowing() sets it again after 1 s, which outlasts the 0.8 s swing.
    attack->ifAttack = false;
    attack->JointAttack(controller, kThrowSwing);
    if (GameObject* hand = roleGame->righthand.Get()) {
      // DownControlSingle::Down() takes a "Skill" striker at any speed, but only with its
      // AttackStatus set, so the hand needs both the tag and the arming.
      hand->tag = "Skill";
      hand->transform()->SetLocalScale(kThrowHandScale);
      ArmChain(hand, true);
    }
  }
  Fired("throwing");
  StartCoroutine(OnTimeThrowing(attack, kThrowLength));
}

Routine SkillManager::OnTimeThrowing(Ref<AttackControlSingle> attack, float t) {
  co_await WaitForSeconds{t};
  if (roleGame) {
    if (attack) {
      attack->ifAttack = true;
      attack->SetAllCut(false);
    }
    if (GameObject* hand = roleGame->righthand.Get()) {
      hand->tag = "Weapon";
      hand->transform()->SetLocalScale(Vector3(1));
      ArmChain(hand, false);
    }
  }
  co_await WaitForSeconds{kThrowRearm};
  ifThrowing = true;
}

void SkillManager::Needle() {
  if (!needle) return;
  ifNeedle = false;
  if (intensify)
    if (auto* attack = intensify->GetComponent<AttackControlSingle>()) {
      Animator* controller = attack->roleGame ? attack->roleGame->animator.Get() : nullptr;
      if (controller) controller->SetTrigger("send");
      attack->JointAttack(controller, kNeedleSwing);
    }
  Fired("needle");
  StartCoroutine(OnTimeNeedle());
  // The needles appear at 0.3 s, inside the 0.4 s swing, and the skill is ready again at 0.6 s.
  StartCoroutine(OnTimesend());
}

Routine SkillManager::OnTimeNeedle() {
  co_await WaitForSeconds{kNeedleRearm};
  ifNeedle = true;
}

Routine SkillManager::OnTimesend() {
  co_await WaitForSeconds{kNeedleSpawn};
  auto* spawner = needle ? needle->GetComponent<CreateObject>() : nullptr;
  if (!spawner) co_return;
  auto copies = spawner->LocationCreateObject();
  if (!copies) co_return;
  for (const Ref<GameObject>& copy : *copies) {
    if (!copy) continue;
    // Marked before it is activated, so the credit is in place when the copy becomes active.
    MarkSpawned(copy.Get());
    copy->SetActive(true);
    StartCoroutine(OnTimeDestroy(copy));
  }
}

Routine SkillManager::OnTimeDestroy(Ref<GameObject> copy) {
  co_await WaitForSeconds{kNeedleLife};
  // The copy may have been destroyed during the wait, so the reference is tested first.
  if (copy) Destroy(copy.Get());
}

void SkillManager::SpeedUp() {
  if (!speedUp) return;
  try {
    ifSpeedUp = false;
    speedUp->SetActive(true);
    auto* setter = speedUp->GetComponent<SetMobilityControl>();
    if (!setter) {
      Debug::Log("SkillManager: speed-up object " + speedUp->name + " has no SetMobilityControl");
      return;
    }
    // The old speed travels with the coroutine: a setter at 2 goes to 3.5, and OnSpeedUp() writes
    // 2 back.
    const float oldSpeed = setter->moveSpeed;
    setter->moveSpeed = oldSpeed + kSpeedUpBonus;
    setter->InitializeMobility();
    Fired("speedUp");
    StartCoroutine(OnSpeedUp(oldSpeed));
  } catch (...) {
    // An exception on the way makes the skill ready again instead of leaving it spent.
    ifSpeedUp = true;
  }
}

Routine SkillManager::OnSpeedUp(float oldSpeed) {
  co_await WaitForSeconds{kSpeedUpLength};
  if (speedUp) {
    speedUp->SetActive(false);
    if (auto* setter = speedUp->GetComponent<SetMobilityControl>()) {
      setter->moveSpeed = oldSpeed;
      setter->InitializeMobility();
    }
  }
  co_await WaitForSeconds{kSpeedUpRearm};
  ifSpeedUp = true;
}

void SkillManager::Cloned() {
  if (!cloned) return;
  ifCloned = false;
  auto* spawner = cloned->GetComponent<CreateObject>();
  if (!spawner) {
    Debug::Log("SkillManager: clone object " + cloned->name + " has no CreateObject");
    return;
  }
  std::optional<std::vector<Ref<GameObject>>> clones = spawner->LocationCreateObject();
  if (clones)
    for (const Ref<GameObject>& c : *clones) MarkSpawned(c.Get());
  Fired("cloned");
  StartCoroutine(OnTimeCloned(clones));
  StartCoroutine(OnCloned());
  if (!clones || !roleGame) return;

  // Clones never chase their owner or each other, and an AI owner leaves its clones alone.
  GameObject* root = FighterRoot();
  AITrigger* owner = root ? root->GetComponent<AITrigger>() : nullptr;
  for (const Ref<GameObject>& c : *clones) {
    if (owner && !owner->noObjects) owner->noObjects.emplace();
    AITrigger* ai = c ? c->GetComponent<AITrigger>() : nullptr;
    if (!ai) continue;
    // This call also creates the clone's list, which the loop below appends to without a check.
    // With clones A, B and C, A's list gets the owner's trunk, then those of B and C.
    AddIgnored(ai->noObjects, roleGame->body.Get());
    for (const Ref<GameObject>& d : *clones) {
      if (!d || d == c) continue;
      auto* mobility = d->GetComponent<MobilityControlSingle>();
      if (!mobility || !mobility->game) continue;
      ai->noObjects->emplace_back(mobility->game.Get());
      if (owner) owner->noObjects->emplace_back(mobility->game.Get());
    }
  }
}

Routine SkillManager::OnTimeCloned(std::optional<std::vector<Ref<GameObject>>> clones) {
  co_await WaitForSeconds{kCloneLife};
  if (!clones) co_return;
  try {
    for (const Ref<GameObject>& c : *clones)
      if (c) Destroy(c.Get());
  } catch (...) {
    ifCloned = true;
  }
}

Routine SkillManager::OnCloned() {
  // The clones live 15 s from the same firing, so one set's time is up well before the next can be
  // made.
  co_await WaitForSeconds{kCloneRearm};
  ifCloned = true;
}

void SkillManager::Strengthen() {
  if (!roleGame) return;
  ifStrengthen = false;
  Fired("strengthen");
  StartCoroutine(OnTimeStrengthen());
}

Routine SkillManager::OnTimeStrengthen() {
  GameObject* root = FighterRoot();
  Ref<GameObject> chest = roleGame ? roleGame->chest : nullptr;
  if (!chest) co_await NextFrame{};
  Ref<GameObject> left = roleGame ? roleGame->lefthand : nullptr;
  if (!left) co_await NextFrame{};
  Ref<GameObject> right = roleGame ? roleGame->righthand : nullptr;
  if (!right) co_await NextFrame{};
  // The tag lets an armed hand knock down without the speed and momentum tests.
  for (const Ref<GameObject>& hand : {left, right})
    if (hand) hand->tag = "Skill";
  // The arm segments are looked up as the hands are; a missing one costs a frame.
  for (const Ref<GameObject>& hand : {left, right})
    if (!Parent(hand.Get())) co_await NextFrame{};
  for (const Ref<GameObject>& hand : {left, right})
    if (!Parent(Parent(hand.Get()))) co_await NextFrame{};

  Ref<DownControlSingle> down = root ? root->GetComponent<DownControlSingle>() : nullptr;
  bool remembered = false;
  float oldDownForce = 0;
  if (chest) {
    chest->transform()->SetLocalScale(kStrongChestScale);
    if (down) {
      oldDownForce = down->downForce;
      remembered = true;
      // Weapon hits now need a momentum of 25: mass 2 at speed 5 gives 10, enough for the default
      // 3 but not here. "Skill" hits skip this threshold and still knock down.
      down->downForce = kStrengthenDownForce;
    }
  } else {
    ifStrengthen = true;
  }

  co_await WaitForSeconds{kStrengthenLength};
  if (left && right && chest) {
    left->tag = "Weapon";
    right->tag = "Weapon";
    chest->transform()->SetLocalScale(Vector3(1));
    // Without the remembered check, a threshold that was never saved would be overwritten with 0.
    if (down && remembered) down->downForce = oldDownForce;
  } else {
    for (const Ref<GameObject>& hand : {left, right})
      if (hand) hand->tag = "Weapon";
    ifStrengthen = true;
  }
  StartCoroutine(OnTimeIfStrengthen());
}

Routine SkillManager::OnTimeIfStrengthen() {
  co_await WaitForSeconds{kStrengthenRearm};
  ifStrengthen = true;
}

void SkillManager::SwordShield() {
  if (!swordShield) return;
  ifSwordShield = false;
  swordShield->SetActive(true);
  Fired("swordShield");
  StartCoroutine(OnTimeSwordShield());
}

Routine SkillManager::OnTimeSwordShield() {
  co_await WaitForSeconds{kShieldLength};
  if (swordShield) swordShield->SetActive(false);
  // The wait starts once the shield is hidden, so the skill returns 20 s after firing.
  co_await WaitForSeconds{kShieldRearm};
  ifSwordShield = true;
}

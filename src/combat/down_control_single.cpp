/*
 * Turns a contact reported by a body part's sensor into a knock-down and times the recovery.
 * Down() looks for a striker that qualifies, KnockDown() switches the controls off, and
 * IfControlBalance() gives them back in stages. ifDown gates the cycle: true means the fighter can
 * be knocked down, and it stays false from the hit until the routine ends, so knock-downs do not
 * overlap.
 */
#include "combat/down_control_single.h"

#include <cmath>

#include "combat/attack_control_single.h"
#include "combat/attack_status.h"
#include "combat/create_object.h"
#include "combat/jumping_control_single.h"
#include "combat/skills_control_single.h"
#include "combat/volume_control_single.h"
#include "core/event_center.h"
#include "core/if_collision.h"
#include "fighter/balance_control_single.h"
#include "fighter/seats.h"
#include "fighter/mobility_control_single.h"
#include "fighter/role_game.h"
#include "frontend/start_sound.h"
#include "platform/debug.h"
#include "platform/physics/rigidbody.h"
#include "platform/telemetry.h"
#include "platform/time.h"

// Climbs from the striker to the top of its hierarchy, keeping the outermost "Player" as root but
// the nearest SpawnedBy as mark. A mark with a fighter restarts the climb there, so a needle
// thrown by a clone leads to the clone and then to its owner. The limit of 8 ends a circular chain
// with null.
GameObject* DownControlSingle::AttackerOf(GameObject* striker) {
  // A spawned copy hands the credit to its spawner; a clone's spawner may itself be spawned.
  for (int depth = 0; striker && depth < 8; ++depth) {
    GameObject* root = nullptr;
    SpawnedBy* mark = nullptr;
    for (Transform* t = striker->transform(); t; t = t->parent()) {
      GameObject* go = t->gameObject();
      if (!mark) mark = go->GetComponent<SpawnedBy>();
      if (go->tag == "Player") root = go;
    }
    if (!mark || !mark->fighter) return root;
    striker = mark->fighter.Get();
  }
  return nullptr;
}

void DownControlSingle::Start() {
  log = 0;
  knockedDownBy.clear();
  ifDown = true;
  mobilitySingle = GetComponent<MobilityControlSingle>();
  attackSingle = GetComponent<AttackControlSingle>();
  balanceSingle = GetComponent<BalanceControlSingle>();
  volumeSingle = GetComponent<VolumeControlSingle>();
  jumpingSingle = GetComponent<JumpingControlSingle>();
  skillsSingle = GetComponent<SkillsControlSingle>();
  if (!balanceSingle) Debug::Log("DownControlSingle on " + gameObject()->name + ": no BalanceControlSingle beside it");
}

// The first part in list order with a qualifying striker wins, and the return keeps it to one
// knock-down per call.
void DownControlSingle::Down() {
  if (!ifDown || !roleGame || games.empty()) return;
  for (size_t i = 0; i < games.size(); ++i) {
    const Ref<GameObject>& part = games[i];
    if (!part) continue;
    auto* sensor = part->GetComponent<IfCollision>();
    if (!sensor || !sensor->ifCollision) continue;
    GameObject* striker = sensor->GetCollisionObject();
    if (!striker) continue;
    auto* status = striker->GetComponent<AttackStatus>();
    auto* body = striker->GetComponent<Rigidbody>();
    if (!status || !status->ifAttackStatus || !body) continue;
    const float mass = body->mass;
    const float speed = Math::Magnitude(body->velocity());
    bool hit = false;
    // A "Skill" striker needs no speed, while a "Weapon" must pass both tests. With downForce 3,
    // mass 1 at speed 2 gives 2 and misses, at speed 3 it hits; mass 10 at speed 1.5 gives 15 but
    // is too slow.
    if (striker->tag == "Skill")
      hit = true;
    else if (striker->tag == "Weapon")
      hit = speed > kMinWeaponSpeed && std::fabs(mass * speed) >= downForce;
    if (hit) {
      KnockDown(static_cast<int>(i), striker);
      return;
    }
  }
}

void DownControlSingle::KnockDown(int i, GameObject* striker) {
  ++log;
  ifDown = false;
  GameObject* attacker = AttackerOf(striker);
  knockedDownBy.emplace_back(attacker);
  Telemetry::Count(gameObject(), "knockDowns");
  if (attacker) Telemetry::Count(attacker, "knockDownsDealt");
  Telemetry::Event("knockDown", gameObject()->name, attacker ? attacker->name : striker->name);
  StartCoroutine(IfControlBalance());

  if (mobilitySingle) mobilitySingle->ifMove = false;
  if (ifPlayer) Seats::SetStickFree(gameObject(), false);
  if (jumpingSingle) jumpingSingle->ifJumping = false;
  if (attackSingle) {
    // An attack press arms the hands until the release, so without this call they could go on
    // striking during the fall.
    attackSingle->Attack(false);
    attackSingle->ifAttack = false;
  }
  if (skillsSingle) skillsSingle->ifSkills = false;
  if (balanceSingle) balanceSingle->ifBalance = false;

  ResetRole(i);
  if (volumeSingle) volumeSingle->ReduceVolume(static_cast<float>(Random::Range(1, 4)));
  if (startSound) startSound->InitializeSound();
  SetRoleGameTag(false);
}

void DownControlSingle::ResetRole(int i) {
  RoleGame* r = roleGame.Get();
  if (!r) return;
  RoleGame::SetHingeJointDrive(r->leftLeg.Get(), 1, 0, 0);
  RoleGame::SetHingeJointDrive(r->rightLeg.Get(), 1, 0, 0);
  const Ref<GameObject>& part = games[static_cast<size_t>(i)];
  auto* sensor = part ? part->GetComponent<IfCollision>() : nullptr;
  if (!sensor || !r->body) return;
  // Away from the world origin through the recorded contact point; none at the origin itself.
  const Vector3 push = Math::Normalize(sensor->GetClosestPoint()) * diaupForce;
  // Contact (0, 3, 4) normalizes to (0, 0.6, 0.8), a push of (0, 360, 480) at the default force.
  // Acceleration mode makes it independent of the trunk's mass.
  if (auto* trunk = r->body->GetComponent<Rigidbody>()) trunk->AddForce(push, ForceMode::Acceleration);
}

void DownControlSingle::SetRoleGameTag(bool b) {
  RoleGame* r = roleGame.Get();
  if (!r) return;
  if (b) {
    if (r->body) r->body->tag = "PlayerBody";
    if (r->head) r->head->tag = "PlayerHead";
    if (r->chest) r->chest->tag = "PlayerHead";
    r->SetRoleLayer(r->layerInt);
  } else {
    for (const Ref<GameObject>& part : {r->body, r->head, r->chest})
      if (part) part->tag = "Die";
    r->SetRoleLayer(kDownLayer);
  }
}

// Counted from the hit: balance, attack and jumping return at 3 s, leg drives, movement and skills
// at 4 s, tags and layer at 5 s, and ifDown at 7 s.
Routine DownControlSingle::IfControlBalance() {
  co_await WaitForSeconds{3};
  // Leaving here keeps ifDown false, so Down() ignores further hits on a dead fighter.
  if (!volumeSingle || !volumeSingle->ifSurvival) co_return;  // dead: stays down
  if (balanceSingle) balanceSingle->ifBalance = true;
  if (attackSingle) attackSingle->ifAttack = true;
  if (jumpingSingle) jumpingSingle->ifJumping = true;

  co_await WaitForSeconds{1};
  if (RoleGame* r = roleGame.Get()) {
    RoleGame::SetHingeJointDrive(r->leftLeg.Get(), r->_legHingeJointForce, 0, 0);
    RoleGame::SetHingeJointDrive(r->rightLeg.Get(), r->_legHingeJointForce, 0, 0);
  }
  if (mobilitySingle) mobilitySingle->ifMove = true;
  if (ifPlayer) Seats::SetStickFree(gameObject(), true);
  if (skillsSingle) skillsSingle->ifSkills = true;

  co_await WaitForSeconds{1};
  SetRoleGameTag(true);

  // Two more seconds in which the fighter has its controls back but cannot be knocked down again.
  co_await WaitForSeconds{2};
  ifDown = true;
}

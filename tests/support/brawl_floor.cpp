/*
 * Builds test scenes from real components: one function lays the ground and managers, the other
 * places a striking sphere against a rig that must already exist.
 */
#include "support/brawl_floor.h"

#include "ai/ai_manager.h"
#include "combat/attack_status.h"
#include "combat/down_manager.h"
#include "fighter/balance_manager.h"
#include "fighter/create_player_single.h"
#include "fighter/role_game.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "support/headless_engine.h"

void BrawlFloor(HeadlessEngine& engine, bool withAI) {
  GameObject* floor = engine.Create("Floor");
  floor->tag = "Floor";
  // Half the box's height of 1, so the top surface lies at y = 0.
  floor->transform()->SetPosition(Vector3(0, -0.5f, 0));
  floor->AddComponent<BoxCollider>()->size = Vector3(30, 1, 30);
  engine.Create("BalanceManager")->AddComponent<BalanceManager>();
  engine.Create("DownManager")->AddComponent<DownManager>();
  if (withAI) engine.Create("AIManager")->AddComponent<AIManager>();
}

void ArmedSphereAtChest(HeadlessEngine& engine, GameObject* root) {
  // Holds back Awake until the function returns, so tag, radius and attack flag are set first.
  BuildScope scope;
  GameObject* rig = root->GetComponent<CreatePlayerSingle>()->GetGamePlayer();
  GameObject* striker = engine.Create("Rock");
  // The offset is about 0.29 long against a radius of 0.2, so contact relies on the chest's own
  // thickness.
  striker->transform()->SetPosition(rig->GetComponent<RoleGame>()->chest->transform()->position() + Vector3(0, 0.15f, 0.25f));
  striker->tag = "Skill";
  striker->AddComponent<SphereCollider>()->radius = 0.2f;
  striker->AddComponent<AttackStatus>()->ifAttackStatus = true;
  // Without this the sphere would drop away from the chest.
  striker->AddComponent<Rigidbody>()->useGravity = false;
}

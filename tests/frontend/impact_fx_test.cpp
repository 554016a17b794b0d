// The camera shakes for a knock-down of or by a human's fighter; one between AI fighters only
// flashes, and lighter.
#include <gtest/gtest.h>

#include "combat/attack_status.h"
#include "combat/down_control_single.h"
#include "combat/down_manager.h"
#include "content/fighter_roots.h"
#include "fighter/balance_manager.h"
#include "fighter/create_player_single.h"
#include "fighter/fighter_command_control.h"
#include "fighter/role_game.h"
#include "fighter/seats.h"
#include "frontend/impact_fx.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/camera.h"
#include "support/headless_engine.h"

namespace {

// A skill's armed sphere against the fighter's chest: a knock-down whose striker is no fighter.
void StrikeChest(HeadlessEngine& engine, GameObject* root) {
  BuildScope scope;
  GameObject* rig = root->GetComponent<CreatePlayerSingle>()->GetGamePlayer();
  GameObject* striker = engine.Create("Rock");
  striker->transform()->SetPosition(rig->GetComponent<RoleGame>()->chest->transform()->position() + Vector3(0, 0.15f, 0.25f));
  striker->tag = "Skill";
  striker->AddComponent<SphereCollider>()->radius = 0.2f;
  striker->AddComponent<AttackStatus>()->ifAttackStatus = true;
  striker->AddComponent<Rigidbody>()->useGravity = false;
}

TEST(ImpactFx, OnlyAHumansKnockDownShakesTheCamera) {
  HeadlessEngine engine(2);
  engine.Quiet();
  GameObject* floor = engine.Create("Floor");
  floor->tag = "Floor";
  floor->transform()->SetPosition(Vector3(0, -0.5f, 0));
  floor->AddComponent<BoxCollider>()->size = Vector3(30, 1, 30);
  engine.Create("BalanceManager")->AddComponent<BalanceManager>();
  engine.Create("DownManager")->AddComponent<DownManager>();
  engine.Create("MainCamera")->AddComponent<Camera>();
  GameObject* human = Content::SpawnFighterRoot(*engine.scene(), true, Vector3(-3, 0, 0));
  human->name = "Player1";
  GameObject* ai = Content::SpawnFighterRoot(*engine.scene(), false, Vector3(3, 0, 0));
  ai->name = "AI1";
  Seats::Clear();
  Seats::Add(human->GetComponent<FighterCommandControl>());
  auto* fx = engine.Create("ImpactFx")->AddComponent<ImpactFx>();
  fx->fighters = {human, ai};
  engine.Steps(3);

  StrikeChest(engine, ai);
  for (int i = 0; i < 4 && ai->GetComponent<DownControlSingle>()->Log() == 0; ++i) engine.Steps(1);
  ASSERT_EQ(ai->GetComponent<DownControlSingle>()->Log(), 1);
  EXPECT_EQ(fx->shakeLeft(), 0) << "AI against a rock: no shake";

  StrikeChest(engine, human);
  for (int i = 0; i < 4 && human->GetComponent<DownControlSingle>()->Log() == 0; ++i) engine.Steps(1);
  ASSERT_EQ(human->GetComponent<DownControlSingle>()->Log(), 1);
  EXPECT_GT(fx->shakeLeft(), 0) << "the human's fighter went down";
  Seats::Clear();
}

}  // namespace

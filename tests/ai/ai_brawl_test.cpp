// Real fighter roots from the content on a floor: the AI senses the other fighter through its
// rig's volumes, chases its trunk and strikes; the autopilot steers the player's fighter.
#include <gtest/gtest.h>

#include "ai/ai_manager.h"
#include "ai/ai_trigger.h"
#include "app/autopilot.h"
#include "combat/attack_status.h"
#include "combat/down_manager.h"
#include "content/fighter_roots.h"
#include "core/if_trigger.h"
#include "fighter/balance_manager.h"
#include "fighter/create_player_single.h"
#include "fighter/fighter_command_control.h"
#include "fighter/seats.h"
#include "fighter/role_game.h"
#include "platform/physics/box_collider.h"
#include "platform/telemetry.h"
#include "support/brawl_floor.h"
#include "support/headless_engine.h"

namespace {

void Arena(HeadlessEngine& engine) { BrawlFloor(engine, true); }

// Turns the fighter toward the origin, so two fighters on opposite sides face each other: from z =
// -1.5 the look direction is +Z. The position must not be the origin itself, which would leave no
// direction to look along.
GameObject* Fighter(HeadlessEngine& engine, bool player, const char* name, Vector3 at) {
  GameObject* root = Content::SpawnFighterRoot(*engine.scene(), player, at);
  root->name = name;
  root->transform()->SetRotation(Math::LookRotation(-at));
  return root;
}

// Follows root, created player object, RoleGame and body without a null check, so the fighter's
// rig must exist before the call. The trunk matters because it is the part that gets sensed and
// chased, while the root only carries the controls.
GameObject* Trunk(GameObject* root) {
  return root->GetComponent<CreatePlayerSingle>()->GetGamePlayer()->GetComponent<RoleGame>()->body.Get();
}

TEST(AIBrawl, TwoAIFightersSenseChaseAndStrikeEachOther) {
  HeadlessEngine engine(4);
  engine.Quiet();
  // Counters are kept by root name across engines, so counts left by an earlier fighter of the
  // same name would add to these.
  Telemetry::Clear();
  Arena(engine);
  GameObject* a = Fighter(engine, false, "A", Vector3(0, 0, -1.5f));
  GameObject* b = Fighter(engine, false, "B", Vector3(0, 0, 1.5f));
  engine.Steps(2);
  auto* ai = a->GetComponent<AITrigger>();
  ASSERT_TRUE(ai->traceTrigger);
  EXPECT_TRUE(ai->traceTrigger->ifTrigger);
  ASSERT_EQ(ai->traceTrigger->triggerObjectList.size(), 1u);  // only the other trunk is admitted
  EXPECT_EQ(ai->traceTrigger->triggerObjectList[0].Get(), Trunk(b));

  // Decisions begin 3 s after start, which leaves about 7 s for chasing and striking.
  engine.RunSeconds(10);
  for (const char* name : {"A", "B"}) {
    const double chases = Telemetry::Counter(name, "chases");
    EXPECT_GE(chases, 1) << name;
    // Equal counts mean that each chase was aimed at a trunk, not at another tagged part of the
    // rig.
    EXPECT_EQ(Telemetry::Counter(name, "chaseTag:PlayerBody"), chases) << name;
  }
  // Who strikes first, and how, comes out of the simulation, so one skill or swing by either
  // fighter is enough.
  EXPECT_GE(Telemetry::Counter("A", "skills") + Telemetry::Counter("B", "skills") + Telemetry::Counter("A", "swings") +
                Telemetry::Counter("B", "swings"),
            1);
}

// A seat's fighter: the autopilot gives it commands through the seats, as in a run.
FighterCommand SeatedAutopilot(GameObject* player) {
  Seats::Clear();
  Seats::Add(player->GetComponent<FighterCommandControl>());
  Seats::SetSource(AutopilotCommand);
  Seats::Tick();
  Seats::SetSource(nullptr);
  return Seats::Fighter(0)->current();
}

TEST(AIBrawl, TheAutopilotSteersThePlayerAtTheNearestOpponentAndStrikesInReach) {
  HeadlessEngine engine(2);
  engine.Quiet();
  Arena(engine);
  GameObject* player = Fighter(engine, true, "Player1", Vector3(0, 0, -2));
  GameObject* near = Fighter(engine, false, "AI1", Vector3(3, 0, -2));
  Fighter(engine, false, "AI2", Vector3(-6, 0, 4));
  engine.Steps(2);

  FighterCommand c = SeatedAutopilot(player);
  const Vector3 to = Math::Normalize(Trunk(near)->transform()->position() - Trunk(player)->transform()->position());
  EXPECT_NEAR(c.stickX, to.x, 0.05f);
  EXPECT_NEAR(c.stickZ, to.z, 0.05f);
  auto* hand = player->GetComponent<CreatePlayerSingle>()->GetGamePlayer()->GetComponent<RoleGame>()->righthand.Get();
  EXPECT_FALSE(hand->GetComponent<AttackStatus>()->ifAttackStatus);

  // Brought within reach, it strikes: the hands are armed until it walks off again.
  Trunk(near)->transform()->SetPosition(Trunk(player)->transform()->position() + Vector3(0.8f, 0, 0));
  EXPECT_TRUE(SeatedAutopilot(player).strike);
  EXPECT_TRUE(hand->GetComponent<AttackStatus>()->ifAttackStatus);
  Trunk(near)->transform()->SetPosition(Trunk(player)->transform()->position() + Vector3(5, 0, 0));
  EXPECT_FALSE(SeatedAutopilot(player).strike);
  EXPECT_FALSE(hand->GetComponent<AttackStatus>()->ifAttackStatus);
  Seats::Clear();
}

// The nearest opponent stands across a gap: the stick turns along the floor instead of walking
// the fighter off its edge.
TEST(AIBrawl, TheAutopilotTurnsAsideWhereTheWayToTheOpponentRunsOffTheFloor) {
  HeadlessEngine engine(2);
  engine.Quiet();
  for (float x : {0.f, 8.f}) {
    GameObject* floor = engine.Create("Floor");
    floor->tag = "Floor";
    floor->transform()->SetPosition(Vector3(x, -0.5f, 0));
    floor->AddComponent<BoxCollider>()->size = Vector3(4, 1, 4);
  }
  GameObject* player = Fighter(engine, true, "Player1", Vector3(1.5f, 0, 0));
  Fighter(engine, false, "AI1", Vector3(8, 0, 0));
  engine.Steps(2);

  const FighterCommand c = SeatedAutopilot(player);
  Seats::Clear();
  const Vector2 s(c.stickX, c.stickZ);
  EXPECT_NEAR(Math::Magnitude(Vector3(s.x, 0, s.y)), 1, 0.05f) << "it keeps walking";
  EXPECT_LT(s.x, 0.6f) << "not at the gap";
  // One metre along the stick is still over the floor it stands on (x up to 2, z up to 2).
  const Vector3 ahead = Trunk(player)->transform()->position() + Vector3(s.x, 0, s.y);
  EXPECT_LT(ahead.x, 2);
  EXPECT_LT(std::abs(ahead.z), 2);
}

}  // namespace

// The result card's figures against what happened in the fight: knock-downs dealt and suffered
// (a needle's counting for the fighter that threw it) and ring-outs, with real strikes in a real
// stage.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "combat/attack_status.h"
#include "combat/create_object.h"
#include "combat/volume_control_single.h"
#include "content/stage_fixture.h"
#include "fighter/create_player_single.h"
#include "fighter/role_game.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/telemetry.h"

namespace {

// Looks the fighter up in two hops: the named root carries CreatePlayerSingle, and the RoleGame
// sits on the rig that GetGamePlayer returns. A missing link at either hop yields null instead of
// a crash, so callers assert on the result.
RoleGame* RigOf(const char* root) {
  GameObject* go = GameObject::Find(root);
  auto* assembly = go ? go->GetComponent<CreatePlayerSingle>() : nullptr;
  GameObject* rig = assembly ? assembly->GetGamePlayer() : nullptr;
  return rig ? rig->GetComponent<RoleGame>() : nullptr;
}

// An armed "Skill" striker on the victim's head: under the attacker's root, or loose and marked
// as the attacker's spawn, like a needle.
void Strike(HeadlessEngine& engine, const char* attacker, const char* victim, bool spawned) {
  GameObject* by = GameObject::Find(attacker);
  RoleGame* rig = RigOf(victim);
  // A failed ASSERT leaves only this helper, not the test that called it. The strike is then
  // simply missing, and the knock-down total checked later falls short of the number of hits.
  ASSERT_TRUE(by && rig && rig->head);
  // A loose striker has no parent, so the SpawnedBy set below is its only link to the attacker.
  GameObject* s = engine.Create("Striker", spawned ? nullptr : by->transform());
  s->tag = "Skill";
  s->transform()->SetPosition(rig->head->transform()->position());
  s->AddComponent<SphereCollider>()->radius = 0.2f;
  // Kinematic and without gravity, the striker stays at the head's position instead of falling
  // away during the 0.2 s.
  auto* body = s->AddComponent<Rigidbody>();
  body->isKinematic = true;
  body->useGravity = false;
  s->AddComponent<AttackStatus>()->ifAttackStatus = true;
  if (spawned) s->AddComponent<SpawnedBy>()->fighter = by;
  engine.RunSeconds(0.2f);
  Destroy(s);
  engine.RunSeconds(0.1f);
}

void RingOut(HeadlessEngine& engine, const char* victim) {
  RoleGame* rig = RigOf(victim);
  ASSERT_TRUE(rig && rig->body);
  // The move is relative to where the body stands: 40 sideways and 30 down.
  rig->body->transform()->SetPosition(rig->body->transform()->position() + Vector3(40, -30, 0));
  engine.RunSeconds(0.5f);
}

// Each case plays its hits first and its ring-outs after them, then compares the card with tallies
// made independently from telemetry and the script.
TEST(ResultCard, CountsKnockDownsDealtAndSufferedAndRingOuts) {
  struct Hit {
    const char* attacker;
    const char* victim;
    bool spawned;  // a needle of the attacker's
  };
  struct Case {
    const char* what;
    std::vector<Hit> hits;
    std::vector<const char*> ringOuts;
  };
  const Case cases[] = {
      {"the player downs two", {{"Player1", "AI1", false}, {"Player1", "AI2", false}}, {}},
      {"the player is downed, a needle counts for its thrower",
       {{"AI1", "Player1", false}, {"AI3", "AI2", true}, {"AI2", "AI1", false}},
       {}},
      {"a ring-out after a knock-down", {{"AI2", "AI3", false}}, {"AI3"}},
  };
  const char* roots[] = {"Player1", "AI1", "AI2", "AI3"};
  const std::map<std::string, std::string> shown = {
      {"Player1", "玩家"}, {"AI1", "电脑1"}, {"AI2", "电脑2"}, {"AI3", "电脑3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessEngine engine(8);
    engine.Quiet();
    Telemetry::Clear();
    // Opens the stage with LevelInt at 2, since the card belongs to the end of the second level.
    OpenLastLevel(engine, "ChallengeSingle1");
    for (const Hit& h : c.hits) Strike(engine, h.attacker, h.victim, h.spawned);
    for (const char* v : c.ringOuts) RingOut(engine, v);

    // What the fight's events say happened.
    std::map<std::string, int> dealt, suffered, rings;
    // The subject is the fighter that fell, the detail the one credited. AI3's needle on AI2 adds
    // one to suffered for AI2 and one to dealt for AI3.
    for (const TelemetryEvent& e : Telemetry::Events())
      if (e.type == "knockDown") {
        ++suffered[e.subject];
        ++dealt[e.detail];
      }
    // Each strike must give exactly one knock-down, so the second case expects 3. In the third,
    // the ring-out must not add a second to the one strike.
    ASSERT_EQ(int(Telemetry::Counter("Player1", "knockDowns") + Telemetry::Counter("AI1", "knockDowns") +
                  Telemetry::Counter("AI2", "knockDowns") + Telemetry::Counter("AI3", "knockDowns")),
              int(c.hits.size()));
    for (const Hit& h : c.hits) EXPECT_GE(dealt[h.attacker], 1) << h.attacker;
    for (const char* v : c.ringOuts) ++rings[v];

    // The level ends with one fighter left: the rest give up.
    for (const char* r : roots)
      if (std::string(r) != "Player1")
        if (auto* v = GameObject::Find(r)->GetComponent<VolumeControlSingle>(); v->ifSurvival) v->PlayerDemise();
    engine.RunSeconds(0.5f);
    auto* results = FindObjectOfType<StageResults>();
    ASSERT_TRUE(results);
    const auto& lines = results->cardLines();
    ASSERT_EQ(lines.size(), 6u);  // the header, four fighters, the time
    EXPECT_EQ(lines.front(), (std::vector<std::string>{"", "击倒", "倒地", "出界"}));
    for (size_t i = 0; i < 4; ++i) {
      const std::string root = roots[i];
      EXPECT_EQ(lines[i + 1], (std::vector<std::string>{shown.at(root), std::to_string(dealt[root]),
                                                        std::to_string(suffered[root]), std::to_string(rings[root])}))
          << root;
    }
    EXPECT_EQ(lines.back().size(), 1u);
    EXPECT_EQ(lines.back().front().rfind("用时 ", 0), 0u);
  }
}

}  // namespace

#include <gtest/gtest.h>

#include "app/fighter_report.h"
#include "platform/game_object.h"
#include "platform/telemetry.h"
#include "support/headless_engine.h"

namespace {

// The report's counters go to fighters: a swing counted on a hand lands on the fighter root
// (the topmost "Player" object), not on the arena the fighter stands under; objects outside any
// fighter count for their hierarchy's root, which is also the rule when the game hands none in.
TEST(FighterCounters, GoToTheTopmostPlayerElseTheHierarchyRoot) {
  HeadlessEngine engine;
  GameObject* arena = engine.Create("Arena");
  GameObject* fighter = engine.Create("Player1", arena->transform());
  fighter->tag = "Player";
  GameObject* rig = engine.Create("Rig", fighter->transform());
  rig->tag = "Player";  // an inner object tagged too: the outer one is the fighter
  GameObject* hand = engine.Create("hand", rig->transform());
  GameObject* crate = engine.Create("Crate", arena->transform());

  struct Case {
    GameObject* counted;
    const char* owner;
  };
  for (const Case& c : {Case{hand, "Player1"}, Case{rig, "Player1"}, Case{fighter, "Player1"}, Case{crate, "Arena"}}) {
    Telemetry::Clear();
    Telemetry::Count(c.counted, "swings");
    EXPECT_EQ(Telemetry::Counter(c.owner, "swings"), 1) << c.counted->name;
    EXPECT_EQ(Telemetry::Counters().size(), 1u) << c.counted->name;
  }

  Telemetry::SetCounterOwner(nullptr);
  Telemetry::Clear();
  Telemetry::Count(hand, "swings");
  EXPECT_EQ(Telemetry::Counter("Arena", "swings"), 1);
  Telemetry::SetCounterOwner(FighterCounterOwner);
}

}  // namespace

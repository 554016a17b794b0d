// The camera shakes for a knock-down of or by a human's fighter; one between AI fighters only
// flashes, and lighter.
#include <gtest/gtest.h>

#include "combat/down_control_single.h"
#include "content/fighter_roots.h"
#include "fighter/fighter_command_control.h"
#include "fighter/seats.h"
#include "frontend/impact_fx.h"
#include "platform/render/camera.h"
#include "support/brawl_floor.h"
#include "support/headless_engine.h"

namespace {


// The AI fighter falls first, while no shake can be left over from the human's fall; the other
// order could not show a shake of exactly zero.
TEST(ImpactFx, OnlyAHumansKnockDownShakesTheCamera) {
  HeadlessEngine engine(2);
  engine.Quiet();
  BrawlFloor(engine);
  engine.Create("MainCamera")->AddComponent<Camera>();
  GameObject* human = Content::SpawnFighterRoot(*engine.scene(), true, Vector3(-3, 0, 0));
  human->name = "Player1";
  GameObject* ai = Content::SpawnFighterRoot(*engine.scene(), false, Vector3(3, 0, 0));
  ai->name = "AI1";
  // The seats are shared by the whole process, so they are emptied before and after. Only the
  // human's fighter is given one.
  Seats::Clear();
  Seats::Add(human->GetComponent<FighterCommandControl>());
  auto* fx = engine.Create("ImpactFx")->AddComponent<ImpactFx>();
  fx->fighters = {human, ai};
  engine.Steps(3);

  ArmedSphereAtChest(engine, ai);
  // Single steps, four at most, stop as soon as the knock-down is logged, so the shake is read
  // right after the hit, before it can run down.
  for (int i = 0; i < 4 && ai->GetComponent<DownControlSingle>()->Log() == 0; ++i) engine.Steps(1);
  ASSERT_EQ(ai->GetComponent<DownControlSingle>()->Log(), 1);
  EXPECT_EQ(fx->shakeLeft(), 0) << "AI against a rock: no shake";

  ArmedSphereAtChest(engine, human);
  for (int i = 0; i < 4 && human->GetComponent<DownControlSingle>()->Log() == 0; ++i) engine.Steps(1);
  ASSERT_EQ(human->GetComponent<DownControlSingle>()->Log(), 1);
  EXPECT_GT(fx->shakeLeft(), 0) << "the human's fighter went down";
  Seats::Clear();
}

}  // namespace

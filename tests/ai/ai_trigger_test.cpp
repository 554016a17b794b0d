// The AI decision step, with sensors in the states the physics would leave them in.
#include "ai/ai_trigger.h"

#include <gtest/gtest.h>

#include "ai/ai_fixture.h"
#include "core/event_center.h"
#include "platform/telemetry.h"
#include "platform/time.h"

namespace {

// BareAI names its root "AI" and clears the counters when built, so both counts start from zero in
// each test that builds one.
double Walks() { return Telemetry::Counter("AI", "randomWalks"); }
double Chases() { return Telemetry::Counter("AI", "chases"); }

TEST(AITrigger, MakesNoDecisionInTheFirstThreeSeconds) {
  HeadlessEngine engine;
  BareAI f(engine);
  GameObject* other = BareAI::Body(engine, "Other", Vector3(0, 0, 3));
  engine.Steps(1);
  EXPECT_TRUE(f.table->GetAIStatus(AIStatus::Trace));
  EXPECT_TRUE(f.table->GetAIStatus(AIStatus::Idle));
  EXPECT_TRUE(f.table->GetAIStatus(AIStatus::Skills));

  // The sensors are filled again before every step, so the lack of decisions can only come from
  // the waiting time. Steps are 0.02 s long, and the loop stops just short of the 3 s mark.
  while (Time::time < 2.98f) {
    f.Sense({other});
    f.attack->ifTrigger = true;
    f.jump->ifTrigger = true;
    engine.Steps(1);
  }
  EXPECT_FALSE(f.ai->ifAITrigger);
  EXPECT_EQ(Chases() + Walks(), 0);
  EXPECT_TRUE(f.ai->ifSkills);
  EXPECT_FALSE(f.table->GetAIStatus(AIStatus::Attack));
  EXPECT_FALSE(f.table->GetAIStatus(AIStatus::Jumping));
  EXPECT_EQ(f.body->transform()->position(), Vector3(0));

  // Several decisions fit into this 0.1 s, yet only one chase is counted, because a running chase
  // holds back the next movement choice.
  engine.RunSeconds(0.1f);
  EXPECT_TRUE(f.ai->ifAITrigger);
  EXPECT_EQ(Chases(), 1);
  EXPECT_FALSE(f.ai->ifSkills);  // the attack volume was occupied: the skill came first
  EXPECT_TRUE(f.table->GetAIStatus(AIStatus::Jumping));
}

// Each entry fails for its own reason: the fighter's own trunk is in noObjects, and the others
// carry the tags Die, Untagged and PlayerHead. With none left to chase, the decision falls back to
// a walk.
TEST(AITrigger, OwnDeadAndForeignEntriesLeadToARandomWalkAndAreGoneFromTheSensorsList) {
  HeadlessEngine engine;
  BareAI f(engine);
  GameObject* dead = BareAI::Body(engine, "Dead", Vector3(0, 0, 2), "Die");
  GameObject* crate = BareAI::Body(engine, "Crate", Vector3(1, 0, 2), "Untagged");
  GameObject* head = BareAI::Body(engine, "Head", Vector3(-1, 0, 2), "PlayerHead");
  engine.RunSeconds(3);
  // With the flag off until just before the direct call, and no frame in between, the counts below
  // belong to one decision.
  f.ai->ifAITrigger = false;  // one decision by hand
  f.Sense({f.body, dead, crate, head});
  f.ai->ifAITrigger = true;
  f.ai->TriggerExecute();

  EXPECT_TRUE(f.trace->triggerObjectList.empty());
  EXPECT_TRUE(f.ai->gameObjects.IsSensorList(f.trace));
  // The addresses are compared, not the contents: the trigger works on the sensor's own list,
  // which is why its removals show up in the sensor.
  EXPECT_EQ(&*f.ai->gameObjects, &f.trace->triggerObjectList);
  EXPECT_EQ(Walks(), 1);
  EXPECT_EQ(Chases(), 0);
  EXPECT_FALSE(f.actuator->ifRandomWalk);
  EXPECT_FALSE(f.table->GetAIStatus(AIStatus::Trace));
  EXPECT_FALSE(f.table->GetAIStatus(AIStatus::Idle));
}

TEST(AITrigger, DestroyedEntriesAreDroppedFromBothLists) {
  HeadlessEngine engine;
  BareAI f(engine);
  GameObject* gone = BareAI::Body(engine, "Gone", Vector3(0, 0, 2));
  GameObject* target = BareAI::Body(engine, "Target", Vector3(0, 0, 4));
  GameObject* goneOwn = BareAI::Body(engine, "GoneOwn", Vector3(0, 0, 9));
  f.ai->noObjects->emplace_back(goneOwn);
  engine.RunSeconds(3);
  f.ai->ifAITrigger = false;
  f.Sense({gone, target});
  Destroy(gone);
  Destroy(goneOwn);
  // Decisions are off during this step, so the destroyed objects are first met by the call below.
  engine.Steps(1);
  f.ai->ifAITrigger = true;
  f.ai->TriggerExecute();
  ASSERT_EQ(f.trace->triggerObjectList.size(), 1u);
  EXPECT_EQ(f.trace->triggerObjectList[0].Get(), target);
  // The fixture put the fighter's trunk in this list and the test added a second entry, so one
  // remains.
  EXPECT_EQ(f.ai->noObjects->size(), 1u);  // only its own trunk is left
  EXPECT_EQ(Chases(), 1);
}

TEST(AITrigger, WithoutASensedBodyTheIdleFighterWalksAndABusyOneWaits) {
  HeadlessEngine engine;
  BareAI f(engine);
  engine.RunSeconds(3.05f);
  EXPECT_EQ(Walks(), 1);  // nothing in the trace volume
  EXPECT_FALSE(f.table->GetAIStatus(AIStatus::Idle));
  const double walks = Walks();
  // Ten steps are 0.2 s, while the shortest walk lasts 40 passes of a sixtieth, about 0.67 s, so
  // the walk cannot end within them.
  engine.Steps(10);  // the walk runs on; no new movement choice meanwhile
  EXPECT_EQ(Walks(), walks);
  EXPECT_EQ(Chases(), 0);
}

TEST(AITrigger, EachChasePicksOneOfTheSensedBodiesWithEqualChance) {
  HeadlessEngine engine(7);
  BareAI f(engine);
  GameObject* right = BareAI::Body(engine, "Right", Vector3(10, 0, 5));
  GameObject* left = BareAI::Body(engine, "Left", Vector3(-10, 0, 5));
  engine.RunSeconds(3);
  f.ai->ifAITrigger = false;
  int toRight = 0, toLeft = 0;
  for (int i = 0; i < 300; ++i) {
    // Each round must start alike: the previous chase is stopped so that it cannot go on turning
    // the trunk, the rotation is reset so that the sign of the yaw shows the target, and Trace is
    // set again to allow a new chase.
    f.actuator->StopAllCoroutines();
    f.body->transform()->SetRotation(Math::Identity());
    f.table->SetAIStatus(AIStatus::Trace, true);
    f.Sense({right, left});
    f.ai->ifAITrigger = true;
    f.ai->TriggerExecute();
    f.ai->ifAITrigger = false;
    engine.Steps(1);  // the chase's first pass turns the trunk toward its target
    (f.Yaw() > 0 ? toRight : toLeft)++;
  }
  EXPECT_EQ(toRight + toLeft, 300);
  // An even choice gives about 150 of 300 with a spread of about 8.7, so 110 lies more than four
  // spreads below and still catches a clear bias.
  EXPECT_GT(toRight, 110);
  EXPECT_GT(toLeft, 110);
}

TEST(AITrigger, TheSkillComesAtTheFirstAttackChanceAndPlainAttacksWaitWhileItsFollowUpIsPending) {
  HeadlessEngine engine;
  BareAI f(engine);
  engine.Steps(1);
  std::vector<float> skills, attacks;
  bool ready = true;
  while (Time::time < 14.5f) {
    f.attack->ifTrigger = true;
    // Cleared before each step, so a true value afterwards was set by that step's decision and not
    // left from an earlier one.
    f.table->SetAIStatus(AIStatus::Attack, false);
    engine.Steps(1);
    // Records only the change of ifSkills from true to false; ready holds its value after the
    // previous step. Skills at about 3, 8 and 13 s make three before the loop ends at 14.5 s.
    if (ready && !f.ai->ifSkills) skills.push_back(Time::time);
    ready = f.ai->ifSkills;
    if (f.table->GetAIStatus(AIStatus::Attack)) attacks.push_back(Time::time);
  }
  // A skill at 3 s, then plain attacks once the actuator clears Skills 1 s later, and the next
  // skill at the first chance 5 s after the previous one.
  ASSERT_EQ(skills.size(), 3u);
  EXPECT_GE(skills[0], 3.0f);  // decisions begin 3 s after start
  EXPECT_LT(skills[0], 3.07f);
  // The tolerance is two steps of 0.02 s and a little for rounding.
  EXPECT_NEAR(skills[1], skills[0] + 5, 0.041f);
  EXPECT_NEAR(skills[2], skills[1] + 5, 0.041f);
  ASSERT_FALSE(attacks.empty());
  EXPECT_NEAR(attacks.front(), skills[0] + 1, 0.041f);
  for (float s : skills)
    for (float a : attacks) EXPECT_FALSE(a >= s && a < s + 0.99f) << "plain attack at " << a << " after skill " << s;
  // Between the pauses the attacks come in every decision.
  int between = 0;
  // From about 4 s to 8 s there are some 200 steps, so the 190 asked for below leaves room for
  // only a few without an attack.
  for (float a : attacks) between += a > skills[0] + 1 && a < skills[1];
  EXPECT_GE(between, 190);
}

TEST(AITrigger, AnOccupiedAttackVolumeGivesNothingWhileTheSkillIsPendingAndNotReady) {
  HeadlessEngine engine;
  BareAI f(engine);
  engine.RunSeconds(3);
  // Closes both ways to strike: the skill is not ready, and the Skills status still marks a
  // follow-up as pending, which holds back the plain attack.
  f.ai->ifSkills = false;
  f.table->SetAIStatus(AIStatus::Skills, true);
  f.attack->ifTrigger = true;
  f.ai->TriggerExecute();
  EXPECT_FALSE(f.table->GetAIStatus(AIStatus::Attack));
  EXPECT_TRUE(f.actuator->ifSkills);  // the actuator was not asked
  EXPECT_FALSE(f.ai->ifSkills);
}

TEST(AITrigger, JumpingIsTrueExactlyInTheDecisionsWhoseJumpVolumeIsOccupied) {
  HeadlessEngine engine;
  BareAI f(engine);
  engine.RunSeconds(3.05f);
  // Holds changes in both directions as well as repeats, so a status that stuck at true or flipped
  // on each decision would fail.
  const bool pattern[] = {true, false, false, true, true, false, true};
  for (bool occupied : pattern) {
    f.jump->ifTrigger = occupied;
    engine.Steps(1);
    EXPECT_EQ(f.table->GetAIStatus(AIStatus::Jumping), occupied);
  }
}

TEST(AITrigger, ADisabledTriggerMakesNoDecisionsAndResumesWithItsStatusesWhenEnabled) {
  HeadlessEngine engine;
  BareAI f(engine);
  GameObject* other = BareAI::Body(engine, "Other", Vector3(0, 0, 20));
  engine.Steps(1);
  f.ai->SetEnabled(false);  // as a demise or a reset would
  engine.RunSeconds(4);
  // Disabling holds back the decisions but not the 3 s start-up wait, so once enabled the trigger
  // decides on the next step instead of waiting again.
  EXPECT_TRUE(f.ai->ifAITrigger);  // its routine still ran
  f.Sense({other});
  f.attack->ifTrigger = true;
  engine.Steps(20);
  EXPECT_EQ(Chases() + Walks(), 0);
  EXPECT_TRUE(f.ai->ifSkills);
  EXPECT_TRUE(f.table->GetAIStatus(AIStatus::Trace));

  f.ai->SetEnabled(true);
  engine.Steps(1);
  EXPECT_EQ(Chases(), 1);
  EXPECT_FALSE(f.ai->ifSkills);
}

// The trace volume is empty, which would otherwise start a walk at 3 s. No walk at all shows that
// one missing sensor stops the movement choice too, not just the jump.
TEST(AITrigger, MissingReferencesSkipTheWholeDecision) {
  HeadlessEngine engine;
  BareAI f(engine);
  f.ai->jumpingTrigger = nullptr;
  engine.RunSeconds(3.5f);
  EXPECT_EQ(Chases() + Walks(), 0);
  EXPECT_FALSE(f.table->GetAIStatus(AIStatus::Jumping));
}

TEST(AITrigger, TheIfAIEventSwitchesDecisionsOnAndOff) {
  HeadlessEngine engine;
  BareAI f(engine);
  engine.Steps(1);
  // The broadcast sets the flag before it returns, well ahead of the 3 s wait. Nothing is sensed,
  // so the next step's decision is a walk.
  EventCenter::Broadcast(EventTypes::IfAI, true);
  EXPECT_TRUE(f.ai->ifAITrigger);
  engine.Steps(1);
  EXPECT_EQ(Walks(), 1);
  EventCenter::Broadcast(EventTypes::IfAI, false);
  EXPECT_FALSE(f.ai->ifAITrigger);
}

TEST(AITrigger, IfContainComparesTransformsAndSkipsMissingEntries) {
  HeadlessEngine engine;
  GameObject* a = engine.Create("A");
  GameObject* b = engine.Create("B");
  // The empty entry comes first, so finding b proves that the search goes on past it. It must not
  // match a search for null either.
  AITrigger::ObjectList list{Ref<GameObject>(), Ref<GameObject>(b)};
  EXPECT_TRUE(AITrigger::IfContain(b, &list));
  EXPECT_FALSE(AITrigger::IfContain(a, &list));
  EXPECT_FALSE(AITrigger::IfContain(nullptr, &list));
  EXPECT_FALSE(AITrigger::IfContain(a, static_cast<const AITrigger::ObjectList*>(nullptr)));
  EXPECT_FALSE(AITrigger::IfContain(a, std::optional<AITrigger::ObjectList>()));
}

}  // namespace

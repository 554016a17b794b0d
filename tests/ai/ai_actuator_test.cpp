// The AI's actions and their timings, on a trunk moved by its transform.
#include "ai/ai_actuator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "ai/ai_fixture.h"
#include "ai/player_random_walk.h"
#include "combat/jumping_control_single.h"
#include "combat/skill_manager.h"
#include "combat/skills_control_single.h"
#include "core/if_collision.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/time.h"

namespace {

struct Walk {
  float passes = 0;  // sixtieths of a second walked: the trunk's path over moveSpeed x moveSpeed
  float turn = 0;
};

// Runs one walk of the actuator to its end in frames of dt.
Walk RunWalk(HeadlessEngine& engine, BareAI& f, float dt) {
  Walk w;
  const float yaw0 = f.Yaw();
  f.actuator->RandomWalk();
  EXPECT_FALSE(f.actuator->ifRandomWalk);
  float path = 0;
  for (int i = 0; i < 400 && !f.actuator->ifRandomWalk; ++i) {
    const Vector3 before = f.body->transform()->position();
    engine.RunFrames(1, dt);
    path += Math::Distance(before, f.body->transform()->position());
  }
  EXPECT_TRUE(f.actuator->ifRandomWalk);
  w.passes = path / AIActuator::kPassSeconds;
  w.turn = Math::DeltaAngle(yaw0, f.Yaw());
  return w;
}

// The frame times a phone may run at, and a wait-spanning one (the 0.006 s wait takes two frames).
constexpr float kFrameTimes[] = {1.f / 30, 1.f / 60, 1.f / 120, 1.f / 240};

TEST(AIActuator, AWalkTurnsByAWholeAngleFromMinus90To89InFortyToFortyNinePassesAtAnyFrameRate) {
  for (float dt : kFrameTimes) {
    SCOPED_TRACE(1 / dt);
    HeadlessEngine engine(3);
    BareAI f(engine, false);
    engine.Steps(1);
    std::set<int> passes;
    float minTurn = 1000, maxTurn = -1000;
    for (int i = 0; i < 80; ++i) {
      const Walk w = RunWalk(engine, f, dt);
      // As far as 40 to 49 frames at 60 a second walk, in whole passes, at every frame rate.
      EXPECT_NEAR(w.passes, std::round(w.passes), 0.01f);
      passes.insert(static_cast<int>(std::round(w.passes)));
      EXPECT_NEAR(w.turn, std::round(w.turn), 0.02f);
      minTurn = std::min(minTurn, w.turn);
      maxTurn = std::max(maxTurn, w.turn);
    }
    EXPECT_EQ(*passes.begin(), 40);
    EXPECT_EQ(*passes.rbegin(), 49);
    EXPECT_GE(minTurn, -90.02f);
    EXPECT_LE(maxTurn, 89.02f);
    EXPECT_LT(minTurn, -60);
    EXPECT_GT(maxTurn, 60);
    // A finished walk hands the choice back.
    EXPECT_TRUE(f.table->GetAIStatus(AIStatus::Trace));
    EXPECT_TRUE(f.table->GetAIStatus(AIStatus::Idle));
  }
}

TEST(AIActuator, AWalkOfAFighterThatCannotMoveEndsAtOnceAndASecondWalkOnlyHandsBack) {
  HeadlessEngine engine;
  BareAI f(engine, false);
  engine.Steps(1);
  f.mobility->ifMove = false;
  f.actuator->RandomWalk();
  EXPECT_TRUE(f.actuator->ifRandomWalk);
  EXPECT_TRUE(f.table->GetAIStatus(AIStatus::Trace));

  f.mobility->ifMove = true;
  f.actuator->RandomWalk();
  f.table->SetAIStatus(AIStatus::Trace, false);
  f.table->SetAIStatus(AIStatus::Idle, false);
  f.actuator->RandomWalk();  // one is running: only the statuses come back
  EXPECT_TRUE(f.table->GetAIStatus(AIStatus::Trace));
  EXPECT_TRUE(f.table->GetAIStatus(AIStatus::Idle));
  EXPECT_FALSE(f.actuator->ifRandomWalk);
}

TEST(AIActuator, AChaseLasts200PassesOfASixtiethAtAnyFrameRateThenStopsAndWalks) {
  for (float dt : kFrameTimes) {
    SCOPED_TRACE(1 / dt);
    HeadlessEngine engine;
    BareAI f(engine, false);
    GameObject* target = BareAI::Body(engine, "Target", Vector3(0, 0, 50));
    engine.Steps(1);
    const double start = Time::timeAsDouble;
    f.actuator->TraceTarget(target);
    while (f.actuator->ifRandomWalk && Time::timeAsDouble - start < 10) engine.RunFrames(1, dt);
    // The walk after the chase has begun, and not stepped yet.
    EXPECT_FALSE(f.actuator->ifRandomWalk);
    const double length = AIActuator::kChasePasses * AIActuator::kPassSeconds;
    EXPECT_NEAR(Time::timeAsDouble - start, length, dt + 1e-4);
    // One forward step a frame, straight at the target, as long in all as the chase.
    EXPECT_NEAR(f.body->transform()->position().z, length, 1e-3);
  }
}

TEST(AIActuator, AChaseStopsSteppingWithinHalfAMetreAndEndsAtADeadTarget) {
  HeadlessEngine engine;
  BareAI f(engine, false);
  GameObject* target = BareAI::Body(engine, "Target", Vector3(0, 0, 1.5f));
  engine.Steps(1);
  f.actuator->TraceTarget(target);
  engine.Steps(80);
  const float d = Math::Distance(f.body->transform()->position(), target->transform()->position());
  EXPECT_LE(d, 0.5f);
  EXPECT_GT(d, 0.5f - 0.021f);
  EXPECT_TRUE(f.actuator->ifRandomWalk);  // still chasing

  // Moved to the side within reach, it is still turned toward.
  target->transform()->SetPosition(f.body->transform()->position() + Vector3(0.4f, 0, 0));
  engine.Steps(1);
  EXPECT_GT(f.Yaw(), 1);

  target->tag = "Die";
  engine.Steps(1);
  EXPECT_FALSE(f.actuator->ifRandomWalk);
}

TEST(AIActuator, LookTargetTurnsByTheSignOfTheSideOnly) {
  HeadlessEngine engine;
  BareAI f(engine, false);
  engine.Steps(1);
  struct Case {
    Vector3 target;
    float expectedTurnSign;
  } cases[] = {
      {{3, 0, 1}, 1}, {{0.01f, 0, 9}, 1}, {{-2, 0, -5}, -1}, {{0, 0, 4}, 0}, {{0, 0, -4}, 0},
  };
  GameObject* target = BareAI::Body(engine, "Target", Vector3(0));
  for (const Case& c : cases) {
    f.body->transform()->SetRotation(Math::Identity());
    target->transform()->SetPosition(c.target);
    f.actuator->LookTarget(f.body, target);
    EXPECT_NEAR(f.Yaw(), c.expectedTurnSign * f.actuator->rotationSpeed * Time::deltaTime, 1e-3f)
        << c.target.x << "," << c.target.z;
  }
  f.actuator->LookTarget(nullptr, target);
  f.actuator->LookTarget(f.body, nullptr);
}

// A box on a floor with a foot sensor: a floor jump is possible whenever it stands.
struct Jumper {
  JumpingControlSingle* jumping = nullptr;
  explicit Jumper(HeadlessEngine& engine, BareAI& f) {
    BuildScope scope;
    GameObject* floor = engine.Create("Floor");
    floor->tag = "Floor";
    floor->transform()->SetPosition(Vector3(0, -10.5f, 0));
    floor->AddComponent<BoxCollider>()->size = Vector3(20, 1, 20);
    GameObject* foot = engine.Create("Foot");
    foot->transform()->SetPosition(Vector3(0, -9.5f, 0));
    foot->AddComponent<BoxCollider>()->size = Vector3(1);
    foot->AddComponent<Rigidbody>()->mass = 50;
    auto* sensor = foot->AddComponent<IfCollision>();
    sensor->ifCollisionStay = true;
    jumping = f.root->AddComponent<JumpingControlSingle>();
    jumping->game = foot;
    jumping->forceJumping = 1;  // a push that leaves it standing
    jumping->ifCollisions.emplace_back(sensor);
    f.actuator->jumpingSingle = jumping;
  }
};

TEST(AIActuator, OneJumpIsPendingAtATimeAndComesAfterNineHundredthsOfASecond) {
  HeadlessEngine engine;
  BareAI f(engine, false);
  Jumper j(engine, f);
  engine.RunSeconds(1);
  auto jumps = [] { return Telemetry::Counter("AI", "jumps"); };
  f.actuator->JumpingTrigger();
  EXPECT_FALSE(f.actuator->ifJumping);
  engine.Steps(2);
  f.actuator->JumpingTrigger();  // within 0.09 s: nothing more
  engine.Steps(2);
  EXPECT_EQ(jumps(), 0);
  engine.Steps(1);  // 0.1 s after the first
  EXPECT_EQ(jumps(), 1);
  EXPECT_TRUE(f.actuator->ifJumping);
  engine.Steps(10);
  EXPECT_EQ(jumps(), 1);
  f.actuator->JumpingTrigger();
  engine.Steps(6);
  EXPECT_EQ(jumps(), 2);
}

TEST(AIActuator, OneSkillPerSecondAndItsFollowUpClearsTheSkillsStatus) {
  HeadlessEngine engine;
  BareAI f(engine, false);
  SkillsControlSingle* skills = nullptr;
  {
    BuildScope scope;
    GameObject* rig = engine.Create("Rig", f.root->transform());
    skills = f.root->AddComponent<SkillsControlSingle>();
    skills->skillsTime = 0.1f;  // its own cool-down well within the actuator's second
    skills->skillManager = rig->AddComponent<SkillManager>();
    f.actuator->skillsSingle = skills;
  }
  engine.Steps(1);
  f.table->SetAIStatus(AIStatus::Skills, true);
  f.actuator->SkillsTrigger();
  EXPECT_FALSE(skills->IfTimeSkills());  // the request reached the skill control
  engine.RunSeconds(0.5f);
  ASSERT_TRUE(skills->IfTimeSkills());
  f.actuator->SkillsTrigger();  // within the second: nothing
  EXPECT_TRUE(skills->IfTimeSkills());
  EXPECT_TRUE(f.table->GetAIStatus(AIStatus::Skills));
  engine.RunSeconds(0.52f);
  EXPECT_TRUE(f.actuator->ifSkills);
  EXPECT_FALSE(f.table->GetAIStatus(AIStatus::Skills));
  f.actuator->SkillsTrigger();
  EXPECT_FALSE(skills->IfTimeSkills());
}

TEST(AIActuator, WithoutASkillControlTheFollowUpStillClearsTheStatus) {
  HeadlessEngine engine;
  BareAI f(engine, false);
  engine.Steps(1);
  f.table->SetAIStatus(AIStatus::Skills, true);
  f.actuator->SkillsTrigger();
  engine.RunSeconds(1.05f);
  EXPECT_FALSE(f.table->GetAIStatus(AIStatus::Skills));
}

TEST(PlayerRandomWalk, WandersFromMinus90To89DegreesInTenToFourteenPassesAtAnyFrameRate) {
  for (float dt : kFrameTimes) {
    SCOPED_TRACE(1 / dt);
    HeadlessEngine engine(5);
    BareAI f(engine, false);
    auto* wander = f.root->AddComponent<PlayerRandomWalk>();
    wander->mobilitySingle = f.mobility;
    engine.RunSeconds(1.95f, dt);
    EXPECT_FALSE(wander->ifRandomWalk);  // it waits 2 s
    while (!wander->ifRandomWalk) engine.RunFrames(1, dt);
    EXPECT_EQ(f.body->transform()->position(), Vector3(0));
    std::set<int> passes;
    float minTurn = 1000, maxTurn = -1000;
    int wanders = 0;
    while (Time::time < 40) {
      // The frame after one wander ended the next one begins with its whole turn.
      const float yaw = f.Yaw();
      engine.RunFrames(1, dt);
      ASSERT_FALSE(wander->ifRandomWalk);
      const float turn = Math::DeltaAngle(yaw, f.Yaw());
      minTurn = std::min(minTurn, turn);
      maxTurn = std::max(maxTurn, turn);
      float path = 0;
      for (int i = 0; i < 200 && !wander->ifRandomWalk; ++i) {
        const Vector3 before = f.body->transform()->position();
        engine.RunFrames(1, dt);
        path += Math::Distance(before, f.body->transform()->position());
      }
      const float walked = path / AIActuator::kPassSeconds;
      EXPECT_NEAR(walked, std::round(walked), 0.01f);
      passes.insert(static_cast<int>(std::round(walked)));
      ++wanders;
      f.body->transform()->SetPosition(Vector3(0));  // stay inside the square
    }
    EXPECT_GT(wanders, 100);
    EXPECT_EQ(*passes.begin(), 10);
    EXPECT_EQ(*passes.rbegin(), 14);
    EXPECT_GE(minTurn, -90.02f);
    EXPECT_LE(maxTurn, 89.02f);
    EXPECT_LT(minTurn, -60);
    EXPECT_GT(maxTurn, 60);
  }
}

TEST(PlayerRandomWalk, OutsideTheSquareItStepsOnceThenBacksUpThreeStepsAndStartsAnew) {
  HeadlessEngine engine(2);
  BareAI f(engine, false);
  auto* wander = f.root->AddComponent<PlayerRandomWalk>();
  wander->mobilitySingle = f.mobility;
  f.body->transform()->SetLocalPosition(Vector3(5, 0, 0));
  while (!wander->ifRandomWalk) engine.Steps(1);  // 2 s after start it may wander
  engine.Steps(1);  // the wander begins: the whole turn at once, then one pass a frame
  ASSERT_FALSE(wander->ifRandomWalk);
  const Vector3 start = f.body->transform()->position();
  const Vector3 facing = f.body->transform()->forward();
  engine.Steps(1);
  const Vector3 moved = f.body->transform()->position() - start;
  // One forward step of this frame, then three passes back, whatever the frame took.
  EXPECT_NEAR(glm::dot(moved, facing), 0.02f - 3 * AIActuator::kPassSeconds, 1e-4f);
  EXPECT_TRUE(wander->ifRandomWalk);
  engine.Steps(1);
  EXPECT_FALSE(wander->ifRandomWalk);  // the next wander
}

}  // namespace

// The props sandbox as a whole: fighters walking through the props, and each prop doing its job
// there. Prints the measured figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "content/content.h"
#include "content/props.h"
#include "content/sandbox_props.h"
#include "core/if_collision.h"
#include "core/if_trigger.h"
#include "mechanisms/clay_deformation.h"
#include "mechanisms/collision_closed.h"
#include "mechanisms/collision_explosion.h"
#include "mechanisms/mouse_split.h"
#include "mechanisms/trigger_speed.h"
#include "platform/debug.h"
#include "platform/input/input.h"
#include "platform/mesh/split_scheduler.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/time.h"
#include "support/headless_engine.h"

namespace {

// Each test gets its own engine and a newly loaded scene. The engine is a member, so it exists
// before SetUp loads the scene into it. Tests then step the engine and poll component state after
// each step, which makes one step the resolution of their timings.
class SandboxPropsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InputState::Reset();
    Content::RegisterPropsSandbox();
    ASSERT_TRUE(SceneManager::LoadSceneNow("SandboxProps"));
  }
  void TearDown() override { InputState::Reset(); }

  // A missing name is recorded as a failure with that name and null is returned. Callers use the
  // result without checking it, so pass only names that the scene contains.
  GameObject* Find(const std::string& name) const {
    GameObject* go = GameObject::Find(name);
    EXPECT_TRUE(go) << name;
    return go;
  }
  double Now() const { return Time::timeAsDouble; }

  HeadlessEngine engine;
};

// True for a fighter's body and head parts. Null gives false, so a sensor's current object can be
// passed in directly.
bool Listed(const GameObject* go) { return go && (go->tag == "PlayerBody" || go->tag == "PlayerHead"); }

TEST_F(SandboxPropsTest, TheSlowingZoneSlowsAWalkerOnceForThreeSeconds) {
  IfTrigger* sensor = Find("SlowingZone")->GetComponent<IfTrigger>();
  Ref<GameObject> part;
  double entered = -1, slowed = -1, restored = -1;
  // Time at which each part was first seen in the zone. try_emplace leaves an existing entry
  // alone, so a part that stays inside keeps its earliest time and the delay is measured from its
  // entry.
  std::map<GameObject*, double> firstInside;
  while (Now() < 20 && restored < 0) {
    engine.Steps(1);
    for (const Ref<GameObject>& o : sensor->triggerObjectList)
      if (o && Listed(o.Get())) firstInside.try_emplace(o.Get(), Now());
    // The sensor's current object is sampled as well as its list, so a part found in just one of
    // them still gets an entry time.
    if (Listed(sensor->GetTriggerObject())) firstInside.try_emplace(sensor->GetTriggerObject(), Now());
    // Drag 8 marks the slowed part. Once one is found, the search stops and only that part is
    // watched for its return to drag 2.
    if (!part)
      for (auto& [go, t] : firstInside)
        if (go->GetComponent<Rigidbody>()->drag == 8) {
          part = go;
          entered = t;
          slowed = Now();
        }
    if (part && part->GetComponent<Rigidbody>()->drag == 2) restored = Now();
  }
  ASSERT_TRUE(part);
  std::printf("FIGURE slowing zone: %s (%s) admitted at %.2f s, drag 8 after %.3f s, drag 2 after %.3f s more\n",
              part->name.c_str(), part->tag.c_str(), entered, slowed - entered, restored - slowed);
  EXPECT_LE(slowed - entered, 0.1 + 1e-6);
  // Both times are read once per step, so the difference can be off by a step of 0.02 s. If the
  // drag never came back, restored is still -1 and this fails.
  EXPECT_NEAR(restored - slowed, 3, 0.021);
  // The zone is inert afterwards: nobody else is slowed on the next lap.
  engine.RunSeconds(20, 0.02f);
  int slowedParts = 0;
  for (auto& o : engine.scene()->objects())
    if (Listed(o.get()) && o->GetComponent<Rigidbody>() && o->GetComponent<Rigidbody>()->drag == 8) ++slowedParts;
  EXPECT_EQ(slowedParts, 0);
}

TEST_F(SandboxPropsTest, TheSweeperTurnsPointSixDegreesEachStep) {
  Transform* sweeper = Find("Sweeper")->transform();
  engine.Steps(5);
  const float before = sweeper->eulerAngles().y;
  engine.Steps(100);
  // DeltaAngle takes the short way round, so a wrap does no harm: from 330 to 30 it gives 60, not
  // -300. More than 300 steps at 0.6 degrees would pass 180 and come out with the wrong sign.
  const float turned = Math::DeltaAngle(before, sweeper->eulerAngles().y) + 0;  // 60 degrees, under 180
  std::printf("FIGURE sweeper: %.4f degrees per step over 100 steps\n", turned / 100);
  EXPECT_NEAR(turned / 100, 0.6f, 1e-3);
}

TEST_F(SandboxPropsTest, TheWreckingBallPushesOnlyWhileMovingAtSpeed) {
  GameObject* ball = Find("WreckingBall");
  auto* sensor = ball->GetComponent<IfCollision>();
  auto* explosion = ball->GetComponent<CollisionExplosion>();
  Rigidbody* body = ball->GetComponent<Rigidbody>();
  int pushes = 0, slowContacts = 0;
  // The extremes start beyond any real value so that the first sample replaces them. peakGain
  // starts far below zero because a part can also lose speed during a push step.
  float minPushSpeed = 1e9f, peakPartSpeed = 0, peakGain = -1e9f, maxBallSpeed = 0;
  for (int i = 0; i < 40 * 50; ++i) {
    engine.Steps(1);
    const float speed = Math::Magnitude(body->velocity());
    maxBallSpeed = std::max(maxBallSpeed, speed);
    // The sensor's flag is checked first, so an object is asked for only while a contact is
    // reported.
    GameObject* other = sensor->ifCollision ? sensor->GetCollisionObject() : nullptr;
    if (!Listed(other)) continue;
    // The threshold is read from the component, so the split between pushes and slow contacts
    // follows the scene's setting.
    if (speed >= explosion->speed) {
      ++pushes;
      minPushSpeed = std::min(minPushSpeed, speed);
      // Which part the ball meets, and at which point of its swing, depends on where the
      // walker is when it comes: the push shows as the part speeding up over the next step.
      Rigidbody* part = other->GetComponent<Rigidbody>();
      // Must be read before the extra step, since the gain is the speed after it minus this one.
      // That step comes on top of the loop's own 2000, so the run grows by one step for each push.
      const float before = Math::Magnitude(part->velocity());
      engine.Steps(1);  // the push acts in the next step
      const float after = Math::Magnitude(part->velocity());
      peakPartSpeed = std::max(peakPartSpeed, after);
      peakGain = std::max(peakGain, after - before);
    } else {
      ++slowContacts;
    }
  }
  std::printf("FIGURE wrecking ball: top speed %.2f m/s; %d push frames at >= %.1f m/s (slowest %.2f), %d contact "
              "frames below it; fastest pushed part %.1f m/s, largest gain in a push step %.2f m/s\n",
              maxBallSpeed, pushes, explosion->speed, pushes ? minPushSpeed : 0.f, slowContacts, peakPartSpeed, peakGain);
  EXPECT_GT(maxBallSpeed, 3);
  EXPECT_GT(pushes, 0);
  EXPECT_GT(peakGain, 0.3f);
}

TEST_F(SandboxPropsTest, TheBarrierTurnsPassableForOneSecondForTheFirstWalker) {
  auto* wall = Find("Barrier")->GetComponent<BoxCollider>();
  GameObject* walker = Find("WalkerA");
  double opened = -1, closed = -1;
  while (Now() < 60 && closed < 0) {
    engine.Steps(1);
    // The wall counts as open while its collider is a trigger. Closing is looked for only after an
    // opening was seen, otherwise the solid wall at the start would pass for a closed one.
    if (opened < 0 && wall->isTrigger) opened = Now();
    if (opened >= 0 && !wall->isTrigger) closed = Now();
  }
  ASSERT_GE(opened, 0);
  ASSERT_GE(closed, 0);
  // Where the walker's trunk is shortly after: through the wall (z 5) or still before it.
  float trunkZ = 0;
  // Runs after the loop, so the position belongs to the step in which the wall turned solid. With
  // no matching part trunkZ stays 0 and the last check fails.
  for (auto& o : engine.scene()->objects())
    if (o->tag == "PlayerBody" && o->transform()->IsChildOf(walker->transform())) trunkZ = o->transform()->position().z;
  std::printf("FIGURE barrier: opened at %.2f s for %.3f s; walker A's trunk at z = %.2f when it closed\n", opened,
              closed - opened, trunkZ);
  EXPECT_NEAR(closed - opened, 1, 0.021);
  EXPECT_GT(trunkZ, 5.2f);
}

TEST_F(SandboxPropsTest, TheClayBlockKeepsItsDentAfterTheWindow) {
  auto* clay = Find("ClayBlock")->GetComponent<ClayDeformation>();
  engine.Steps(1);
  // A copy taken before the hit, so later dents are measured against a fixed rest shape.
  const std::vector<Vector3> rest = clay->originalVertices;
  // Largest distance any vertex has moved from rest, matched by index, so the list passed in needs
  // at least as many vertices as rest.
  const auto deepest = [&](const std::vector<Vector3>& now) {
    float m = 0;
    for (size_t i = 0; i < rest.size(); ++i) m = std::max(m, Math::Distance(now[i], rest[i]));
    return m;
  };
  double started = -1, stopped = -1;
  while (Now() < 12 && stopped < 0) {
    engine.Steps(1);
    // ifStop is true while the deformation window is open: its rise marks the start and its fall
    // the end. The second check depends on the first, because the flag is also false before the
    // hit.
    if (started < 0 && clay->ifStop) started = Now();
    if (started >= 0 && !clay->ifStop) stopped = Now();
  }
  ASSERT_GE(stopped, 0);
  const float atStop = deepest(clay->displacedVertices);
  const unsigned long long revision = clay->targetMesh->revision();
  engine.RunSeconds(2, 0.02f);
  const float later = deepest(clay->displacedVertices);
  std::printf("FIGURE clay: hit a = %.2f (force %.2f) at %.2f s, window %.2f s, deepest dent %.3f m at the "
              "end and %.3f m two seconds later; %zu vertices\n",
              clay->force / clay->mass, clay->force, started, stopped - started, atStop, later,
              rest.size());
  EXPECT_NEAR(stopped - started, 2, 0.021);
  EXPECT_GT(atStop, 0.02f);
  // Exact equality is intended: once the window is closed no vertex may creep back, however
  // slightly. The unchanged revision shows in addition that the mesh was not written again.
  EXPECT_EQ(later, atStop);
  EXPECT_EQ(clay->targetMesh->revision(), revision);
}

// Drives the pointer: a press, drags over the points, a release, one frame each.
void Swipe(HeadlessEngine& engine, const std::vector<Vector3>& points) {
  // The first point presses and the last releases, each after the move to that point, so the
  // button changes at the right place. A single point would press and release in one frame.
  for (size_t i = 0; i < points.size(); ++i) {
    InputState::BeginFrame();
    InputState::OnMouseMove(Vector2(points[i]));
    if (i == 0) InputState::OnMouseButton(0, true);
    if (i + 1 == points.size()) InputState::OnMouseButton(0, false);
    engine.Steps(1);
  }
}

TEST_F(SandboxPropsTest, ASwipeCutsACrateIntoFallingPiecesThatCanBeCutAgain) {
  Camera* camera = Camera::main();
  ASSERT_TRUE(camera);
  engine.Steps(10);
  // Live objects named Crate in scene order. It is evaluated anew on each call, so the same index
  // can mean another object after a cut.
  const auto crates = [&] {
    std::vector<GameObject*> out;
    for (auto& o : engine.scene()->objects())
      if (o->IsAlive() && o->name == "Crate") out.push_back(o.get());
    return out;
  };
  ASSERT_EQ(crates().size(), 3u);
  GameObject* middle = crates()[1];
  const Vector3 c = middle->transform()->position();
  const float topBefore = c.y;
  // Across the middle crate, a little above its centre.
  const Vector3 from = camera->WorldToScreenPoint(c + Vector3(-1.2f, 0.15f, 0));
  const Vector3 to = camera->WorldToScreenPoint(c + Vector3(1.2f, 0.15f, 0));
  // The end point is given twice: one frame drags there, the next releases without moving.
  Swipe(engine, {from, (from + to) * 0.5f, to, to});
  engine.Steps(5);
  std::vector<GameObject*> pieces = crates();
  const size_t afterFirst = pieces.size();
  float highest = -1;
  GameObject* top = nullptr;
  for (GameObject* p : pieces)
    if (p != crates()[0] && p != crates()[2] && p->transform()->position().y > highest) {
      highest = p->transform()->position().y;
      top = p;
    }
  ASSERT_TRUE(top);
  const float topStart = top->transform()->position().y;
  engine.RunSeconds(2, 0.02f);
  const float topEnd = top->transform()->position().y;

  // Again, top to bottom through the lower piece.
  GameObject* lower = top == middle ? crates().back() : middle;
  const Vector3 l = lower->transform()->position();
  const Vector3 a = camera->WorldToScreenPoint(l + Vector3(0.1f, 0.9f, 0));
  const Vector3 b = camera->WorldToScreenPoint(l + Vector3(0.1f, -0.35f, 0));
  Swipe(engine, {a, (a + b) * 0.5f, b, b});
  engine.Steps(10);
  const size_t afterSecond = crates().size();
  std::printf("FIGURE swipe: 3 crates -> %zu objects after the first swipe (the cut-off top fell from %.2f to "
              "%.2f m; crate centre was %.2f), -> %zu after a second swipe through a piece\n",
              afterFirst, topStart, topEnd, topBefore, afterSecond);
  // One crate became two, so 3 + 1. The second swipe gets only a lower bound, as it may cut more
  // than one piece.
  EXPECT_EQ(afterFirst, 4u);
  EXPECT_LT(topEnd, topStart - 0.05f);
  EXPECT_GE(afterSecond, 5u);
}

}  // namespace

namespace {

// The stage layouts on the real stages: everything settles without falling off or logging.
TEST(StageProps, TheLayoutsSitOnTheirStages) {
  for (const char* stage : {"ChallengeSingle1", "ChallengeSingle2"}) {
    SCOPED_TRACE(stage);
    HeadlessEngine engine;
    engine.Quiet();
    Content::RegisterAll();
    ASSERT_TRUE(SceneManager::LoadSceneNow(stage));
    Scene& s = *SceneManager::GetActiveScene();
    GameObject* player = GameObject::Find("Player1");
    ASSERT_TRUE(player);
    // Only lines logged from here on are searched, so messages from loading the stage do not count
    // against the props.
    const size_t logBefore = Debug::Lines().size();
    if (std::string(stage) == "ChallengeSingle1")
      Content::Props::PlaceRingProps(s, player);
    else
      Content::Props::PlaceIslandsProps(s, player);
    engine.RunSeconds(6, 0.02f);
    for (const char* name : {"ClayBlock", "Crate", "WreckingBall", "Hook", "SlowingZone"}) {
      GameObject* go = GameObject::Find(name);
      ASSERT_TRUE(go) << name;
      // After six seconds a prop that slid off its stage would have dropped below height 0.
      EXPECT_GT(go->transform()->position().y, 0) << name;
    }
    for (size_t i = logBefore; i < Debug::Lines().size(); ++i) {
      const std::string& line = Debug::Lines()[i];
      for (const char* word : {"Splittable", "MeshCollider", "SplitScheduler", "Clay"})
        EXPECT_EQ(line.find(word), std::string::npos) << line;
    }
  }
}

}  // namespace

// The contact-driven props with real bodies touching in a Bullet world.
#include <gtest/gtest.h>

#include "core/if_collision.h"
#include "mechanisms/collision_closed.h"
#include "mechanisms/collision_connection.h"
#include "mechanisms/collision_explosion.h"
#include "mechanisms/launch_object.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/configurable_joint.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "support/headless_engine.h"

namespace {

// Gravity is off, so a ball moves by the velocities and forces a test gives it; tests that need
// weight switch it back on. The parent matters to the barrier tests, which decide by hierarchy.
GameObject* Ball(HeadlessEngine& engine, const std::string& name, const Vector3& at, float mass,
                 Transform* parent = nullptr) {
  GameObject* go = engine.Create(name, parent);
  go->transform()->SetPosition(at);
  go->AddComponent<SphereCollider>()->radius = 0.5f;
  auto* body = go->AddComponent<Rigidbody>();
  body->mass = mass;
  body->useGravity = false;
  return go;
}

// ---- exploding ball ---------------------------------------------------------------------------

struct Blast {
  GameObject* ball;
  CollisionExplosion* explosion;
  GameObject* target;
};

// About 0.987 from the origin, a little less than the two radii of 0.5 together, so the balls
// overlap from the first step.
const Vector3 kPartAt(0.94f, 0.3f, 0);

// A heavy floating ball touching a 1 kg part on its +x side; the contact has begun.
Blast Touching(HeadlessEngine& engine, const std::string& targetTag, std::vector<std::string> tags = {}) {
  Blast b;
  // At 1000 kg against 1 kg the ball hardly recoils, and the push shows up in the part.
  b.ball = Ball(engine, "Ball", Vector3(0), 1000);
  b.ball->AddComponent<IfCollision>()->ifCollisionStay = true;
  b.explosion = b.ball->AddComponent<CollisionExplosion>();
  // An empty list ends up as the fighter parts PlayerBody and PlayerHead; the first test checks
  // this after the step.
  b.explosion->tagList = std::move(tags);
  b.target = Ball(engine, "Part", kPartAt, 1);
  // The tag is set before the step in which the contact begins.
  b.target->tag = targetTag;
  engine.Steps(1);
  return b;
}

// The part's speed gained in the step after IfCollisionExplosion ran with the ball at `speed`.
Vector3 PushAt(HeadlessEngine& engine, Blast& b, float speed) {
  Rigidbody* ball = b.ball->GetComponent<Rigidbody>();
  Rigidbody* part = b.target->GetComponent<Rigidbody>();
  // The push needs a contact already reported, so a setup in which the two do not touch fails
  // here.
  EXPECT_TRUE(b.ball->GetComponent<IfCollision>()->ifCollision);
  // The ball moves along z, at right angles to the line between the centres, so its motion does
  // not itself drive the part away.
  ball->SetVelocity(Vector3(0, 0, speed));
  part->SetVelocity(Vector3(0));
  b.explosion->SetEnabled(false);  // this push only, not the step's own
  b.explosion->IfCollisionExplosion();
  // The force turns into speed in the next physics step, so the velocity is read after it.
  engine.Steps(1);
  return part->velocity();
}

TEST(CollisionExplosion, PushesOnlyWhileTheBallMovesAtLeastAtSpeed) {
  {
    HeadlessEngine engine;
    Blast b = Touching(engine, "PlayerBody");
    EXPECT_EQ(b.explosion->tagList, (std::vector<std::string>{"PlayerBody", "PlayerHead"}));
    // The limit of 3 leaves room for the small speed the overlap itself can cause, far below the
    // 60 of a real push.
    EXPECT_LT(Math::Magnitude(PushAt(engine, b, 0.99f)), 3);
  }
  {
    HeadlessEngine engine;
    // Exactly 1 already counts as fast enough, while 0.99 above does not.
    Blast b = Touching(engine, "PlayerHead");
    const Vector3 v = PushAt(engine, b, 1.0f);
    // 3000 N on 1 kg for one 0.02 s step, away from the ball's centre.
    const Vector3 away = Math::Normalize(kPartAt);
    EXPECT_NEAR(glm::dot(v, away), 60, 3);
  }
  {
    HeadlessEngine engine;
    Blast b = Touching(engine, "PlayerBody");
    engine.Steps(5);  // a ball at rest in contact pushes nothing
    EXPECT_LT(Math::Magnitude(b.target->GetComponent<Rigidbody>()->velocity()), 3);
  }
}

TEST(CollisionExplosion, AContactGivesTheSamePushAtAnyFrameRate) {
  // Pushed once a frame, the part flew off four times as fast at 240 frames a second as at 60.
  std::vector<float> pushes;
  // With physics steps of 0.02 s, a frame at 30 a second spans more than one step, and at 240
  // nearly five frames share one. A push tied to frames would therefore differ between these runs.
  for (float dt : {1.f / 30, 1.f / 60, 1.f / 240}) {
    SCOPED_TRACE(1 / dt);
    HeadlessEngine engine;
    Blast b = Touching(engine, "PlayerBody");
    b.ball->GetComponent<Rigidbody>()->SetVelocity(Vector3(0, 0, 1));
    engine.RunSeconds(0.2f, dt);
    EXPECT_FALSE(b.ball->GetComponent<IfCollision>()->ifCollision);  // the part is gone
    // Takes the speed along the line between the centres, the direction of the push.
    pushes.push_back(glm::dot(b.target->GetComponent<Rigidbody>()->velocity(), Math::Normalize(kPartAt)));
  }
  // 3000 N on 1 kg for each of the two steps the contact lasts: 60 m/s each.
  EXPECT_NEAR(pushes[1], 120, 6);
  // The frame rates must agree within 0.5, a tighter bound than the 6 allowed around the computed
  // 120.
  EXPECT_NEAR(pushes[0], pushes[1], 0.5f);
  EXPECT_NEAR(pushes[2], pushes[1], 0.5f);
}

TEST(CollisionExplosion, AGivenTagListReplacesTheFighterParts) {
  {
    HeadlessEngine engine;
    // A given list replaces the default and does not extend it: a PlayerBody part is left alone
    // even at speed 2.
    Blast b = Touching(engine, "PlayerBody", {"Weapon"});
    EXPECT_LT(Math::Magnitude(PushAt(engine, b, 2)), 3);
    EXPECT_EQ(b.explosion->tagList, std::vector<std::string>{"Weapon"});
  }
  {
    HeadlessEngine engine;
    Blast b = Touching(engine, "Weapon", {"Weapon"});
    EXPECT_GT(Math::Magnitude(PushAt(engine, b, 2)), 50);
  }
}

// ---- passable barrier -------------------------------------------------------------------------

struct Barrier {
  CollisionClosed* closed;
  BoxCollider* box;
};

// A static wall across x at x = 2.
Barrier Wall(HeadlessEngine& engine) {
  GameObject* wall = engine.Create("Wall");
  wall->transform()->SetPosition(Vector3(2, 0, 0));
  Barrier b;
  b.box = wall->AddComponent<BoxCollider>();
  // The wall's faces lie at x = 1.8 and 2.2. A ball of radius 0.5 therefore touches it with its
  // centre at 1.3 and is clear of it beyond 2.7.
  b.box->size = Vector3(0.4f, 4, 4);
  b.closed = wall->AddComponent<CollisionClosed>();
  return b;
}

// Drives the ball into the wall at 3 m/s for one step, as a walking fighter keeps pushing.
void WalkStep(HeadlessEngine& engine, GameObject* ball) {
  // Set again before each step, because a solid wall takes the speed away.
  ball->GetComponent<Rigidbody>()->SetVelocity(Vector3(3, 0, 0));
  engine.Steps(1);
}

void Walk(HeadlessEngine& engine, GameObject* ball, float seconds) {
  // Adding 0.5 rounds to the nearest whole step; a quotient that comes out just under 50 would
  // otherwise lose one.
  for (int i = 0; i < static_cast<int>(seconds / 0.02f + 0.5f); ++i) WalkStep(engine, ball);
}

TEST(CollisionClosed, AChildOfClosedObjectOpensItForOneSecond) {
  HeadlessEngine engine;
  Barrier b = Wall(engine);
  GameObject* owner = engine.Create("Owner");
  GameObject* walker = Ball(engine, "Walker", Vector3(1, 0, 0), 1, owner->transform());
  b.closed->closedObject = owner;

  int opened = 0;
  // From x = 1 the ball needs about five steps of 0.06 to reach the wall; the bound of 50 ends the
  // loop if the wall does not open.
  while (!b.box->isTrigger && opened < 50) {
    WalkStep(engine, walker);
    ++opened;
  }
  ASSERT_TRUE(b.box->isTrigger);
  int open = 0;
  while (b.box->isTrigger && open < 100) {
    WalkStep(engine, walker);
    ++open;
  }
  // One second is 50 steps; the tolerance allows one step either way.
  EXPECT_NEAR(open * 0.02f, 1, 0.021f);
  EXPECT_GT(walker->transform()->position().x, 2.7f);  // walked through while it was open
}

TEST(CollisionClosed, StaysSolidForNoObjectsHierarchyAndWhileSwitchedOff) {
  struct Case {
    const char* name;
    bool walkerUnderNoObject;
    bool ifClosed;
  };
  for (const Case c : {Case{"child of noObject inside closedObject", true, true},
                       Case{"ifClosed false", false, false}}) {
    SCOPED_TRACE(c.name);
    HeadlessEngine engine;
    Barrier b = Wall(engine);
    GameObject* owner = engine.Create("Owner");
    // Excluded sits inside the owner, so a walker below it matches both objects, and the exclusion
    // has to win.
    GameObject* excluded = engine.Create("Excluded", owner->transform());
    GameObject* walker =
        Ball(engine, "Walker", Vector3(1, 0, 0), 1, c.walkerUnderNoObject ? excluded->transform() : owner->transform());
    b.closed->closedObject = owner;
    b.closed->noObject = excluded;
    b.closed->ifClosed = c.ifClosed;
    Walk(engine, walker, 1);
    EXPECT_FALSE(b.box->isTrigger);
    // A blocked ball stays near 1.3, with some room for sinking in; walking freely for 1 s at 3
    // m/s would take it to 4.
    EXPECT_LT(walker->transform()->position().x, 1.6f);
  }
}

// ---- grabbing joint on contact ----------------------------------------------------------------

struct Hook {
  GameObject* hook;
  ConfigurableJoint* joint;
};

// A kinematic hook holds still; a dynamic one can rest on a static shelf (two static or
// kinematic colliders make no contact).
Hook MakeHook(HeadlessEngine& engine, bool kinematic) {
  Hook h;
  h.hook = engine.Create("Hook");
  h.hook->transform()->SetPosition(Vector3(0, 2, 0));
  h.hook->AddComponent<SphereCollider>()->radius = 0.5f;
  h.hook->AddComponent<Rigidbody>()->isKinematic = kinematic;
  h.hook->AddComponent<IfCollision>();
  h.joint = h.hook->AddComponent<ConfigurableJoint>();
  // The grabbing component sits on an object of its own and works on the hook through its two
  // references: one for the contact, one for the joint.
  auto* grab = engine.Create("Grab")->AddComponent<CollisionConnection>();
  grab->collide = h.hook;
  grab->connection = h.hook;
  return h;
}

TEST(CollisionConnection, GrabsABodyThatTouchesAndNeverLetsGo) {
  HeadlessEngine engine;
  Hook h = MakeHook(engine, true);
  // The centres are 0.95 apart and the radii add up to 1, so the contact exists from the start.
  GameObject* ball = Ball(engine, "Ball", Vector3(0, 1.05f, 0), 1);
  ball->GetComponent<Rigidbody>()->useGravity = true;
  engine.Steps(3);
  ASSERT_EQ(h.joint->connectedBody.Get(), ball->GetComponent<Rigidbody>());
  EXPECT_EQ(h.joint->yMotion, ConfigurableJointMotion::Locked);
  // Two seconds of free fall would drop the ball by almost 20 m, so a height above 0.8 means the
  // joint holds it.
  engine.Steps(100);
  EXPECT_GT(ball->transform()->position().y, 0.8f);  // hangs from the hook
  EXPECT_EQ(h.joint->connectedBody.Get(), ball->GetComponent<Rigidbody>());
}

TEST(CollisionConnection, StaysFreeWhenTheTouchedObjectHasNoBody) {
  HeadlessEngine engine;
  Hook h = MakeHook(engine, false);
  GameObject* shelf = engine.Create("Shelf");
  // The shelf's top is at 1.3 + 0.2 = 1.5, exactly the lowest point of the hook at 2 - 0.5.
  shelf->transform()->SetPosition(Vector3(0, 1.3f, 0));
  shelf->AddComponent<BoxCollider>()->size = Vector3(2, 0.4f, 2);
  engine.Steps(10);
  // The contact is confirmed first; otherwise an empty joint could simply mean that nothing was
  // touched.
  EXPECT_TRUE(h.hook->GetComponent<IfCollision>()->ifCollision);
  EXPECT_FALSE(h.joint->connectedBody);
}

// ---- self-launching prop ----------------------------------------------------------------------

TEST(LaunchObject, AddsItsLocalForceOnceStartingFromOneOnX) {
  struct Case {
    const char* name;
    bool atStart, x, y, z;
    Vector3 localForce;
  };
  // The x component starts from 1 and stays there unless ifX replaces it with the force, so "only
  // y" gives (1, 500, 0) and "no axis" still gives (1, 0, 0). Without a start launch nothing is
  // added.
  const Case cases[] = {
      {"only y", true, false, true, false, {1, 500, 0}},
      {"only x", true, true, false, false, {500, 0, 0}},
      {"x and z", true, true, false, true, {500, 0, 500}},
      {"no axis", true, false, false, false, {1, 0, 0}},
      {"not at start", false, false, true, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessEngine engine;
    GameObject* go;
    {
      BuildScope scope;
      go = Ball(engine, "Prop", Vector3(0), 2);
      // A quarter turn about y separates local from world axes, so a force applied in world space
      // would miss the expected direction.
      go->transform()->SetEulerAngles(Vector3(0, 90, 0));
      auto* launch = go->AddComponent<LaunchObject>();
      launch->force = 500;
      launch->ifStartLaunch = c.atStart;
      launch->ifX = c.x;
      launch->ifY = c.y;
      launch->ifZ = c.z;
    }
    // Read before the step, as the force is applied in the orientation the prop starts with.
    const Quaternion rotation = go->transform()->rotation();
    engine.Steps(1);
    // Speed is force / mass x time: 500 / 2 x 0.02 = 5 m/s. The leftover 1 on x gives 0.01 m/s,
    // still above the tolerance of 0.001, so it is checked too.
    const Vector3 expected = rotation * c.localForce / 2.f * 0.02f;
    const Vector3 v = go->GetComponent<Rigidbody>()->velocity();
    EXPECT_NEAR(Math::Distance(v, expected), 0, 1e-3) << v.x << " " << v.y << " " << v.z;
    engine.Steps(5);  // once: no further change
    EXPECT_NEAR(Math::Distance(go->GetComponent<Rigidbody>()->velocity(), expected), 0, 1e-3);
  }
}

}  // namespace

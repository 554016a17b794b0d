// The zone-driven props with real trigger volumes and bodies moving in and out.
#include <gtest/gtest.h>

#include <cmath>

#include "core/if_trigger.h"
#include "mechanisms/collision_closed.h"
#include "mechanisms/trigger_collision_closed.h"
#include "mechanisms/trigger_connection.h"
#include "mechanisms/trigger_speed.h"
#include "mechanisms/trigger_start_animation.h"
#include "mechanisms/trigger_target_orientation.h"
#include "platform/anim/animation_clip.h"
#include "platform/anim/animator.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/configurable_joint.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/time.h"
#include "support/headless_engine.h"

namespace {

// Well past the zone's 2 m half-width, even with a ball's radius added. Parts start here and come
// back here to leave the zone.
constexpr float kOutside = 30;

// A static trigger box of 4 m at the origin carrying an IfTrigger.
GameObject* Zone(HeadlessEngine& engine, const std::string& name = "Zone") {
  GameObject* go = engine.Create(name);
  auto* box = go->AddComponent<BoxCollider>();
  box->size = Vector3(4);
  // A trigger reports overlaps without pushing bodies away, so parts can stand inside it.
  box->isTrigger = true;
  go->AddComponent<IfTrigger>();
  return go;
}

// A kinematic ball placed by its transform; starts far outside.
GameObject* Part(HeadlessEngine& engine, const std::string& name, const std::string& tag, Transform* parent = nullptr) {
  GameObject* go = engine.Create(name, parent);
  go->tag = tag;
  go->transform()->SetPosition(Vector3(kOutside, 0, 0));
  go->AddComponent<SphereCollider>()->radius = 0.3f;
  // Kinematic, so gravity and contacts do not move it: it stays where Place puts it, and its drag
  // can be read without the body drifting.
  go->AddComponent<Rigidbody>()->isKinematic = true;
  return go;
}

// Moves at once, but the zone learns of it only when physics steps, so each caller runs the engine
// before checking.
void Place(GameObject* go, const Vector3& p) { go->transform()->SetPosition(p); }

// Runs single-step frames until pred holds; returns the simulated seconds it took, or -1.
float SecondsUntil(HeadlessEngine& engine, const std::function<bool()>& pred, float limit) {
  const double t0 = Time::timeAsDouble;
  // The condition is tested after each step and not before the first, so a result is at least one
  // step long. A caller that needs success has to check for the -1.
  while (Time::timeAsDouble - t0 < limit) {
    engine.Steps(1);
    if (pred()) return static_cast<float>(Time::timeAsDouble - t0);
  }
  return -1;
}

// ---- slowing zone -----------------------------------------------------------------------------

TEST(TriggerSpeed, SlowsTheFirstListedPartOnceAndRestsUntilANewWatch) {
  HeadlessEngine engine;
  auto* zone = Zone(engine)->AddComponent<TriggerSpeed>();
  GameObject* first = Part(engine, "Body", "PlayerBody");
  GameObject* second = Part(engine, "Head", "PlayerHead");
  Rigidbody* firstBody = first->GetComponent<Rigidbody>();
  Rigidbody* secondBody = second->GetComponent<Rigidbody>();
  firstBody->drag = 0.5f;
  secondBody->drag = 0.5f;
  engine.Steps(3);
  // No list was given, so the component has its two default tags once it has started. The next
  // test shows that a list set beforehand is kept.
  EXPECT_EQ(zone->tagList, (std::vector<std::string>{"PlayerBody", "PlayerHead"}));

  Place(first, Vector3(0));
  const float slowedAfter = SecondsUntil(engine, [&] { return firstBody->drag == 8; }, 1);
  ASSERT_GE(slowedAfter, 0);
  // The zone may take up to 0.1 s to notice an occupant; the small extra covers float rounding.
  EXPECT_LE(slowedAfter, 0.1f + 1e-4f);

  const float restoredAfter = SecondsUntil(engine, [&] { return firstBody->drag != 8; }, 4);
  // The slowing lasts 3 s. The tolerance is just over one 0.02 s step, because the change is seen
  // only at the end of a step.
  EXPECT_NEAR(restoredAfter, 3, 0.021);
  // The drag found on entry is not put back: the body came in with 0.5 and leaves the slowing with
  // 2.
  EXPECT_EQ(firstBody->drag, 2);

  // The zone is inert now: another part walks in and stays as it is.
  Place(first, Vector3(kOutside, 0, 0));
  // This part's tag is on the list, so only the zone's rest can explain why its drag stays at 0.5.
  Place(second, Vector3(0));
  engine.RunSeconds(1);
  EXPECT_EQ(secondBody->drag, 0.5f);

  // Starts a new watch while the second part is already inside, so a part that entered during the
  // rest is still found.
  zone->IfTriggerSpeed();
  engine.RunSeconds(0.2f);
  EXPECT_EQ(secondBody->drag, 8);
}

TEST(TriggerSpeed, AnUnlistedOccupantKeepsTheZoneWatching) {
  HeadlessEngine engine;
  GameObject* zoneObject = Zone(engine);
  auto* zone = zoneObject->AddComponent<TriggerSpeed>();
  // Set before the first step, so the default tags do not replace it.
  zone->tagList = {"Weapon"};
  GameObject* stranger = Part(engine, "Stranger", "PlayerBody");
  GameObject* weapon = Part(engine, "Hand", "Weapon");
  Place(stranger, Vector3(0));
  // Far longer than the 0.1 s reaction time, so an unlisted body had ample chance to be slowed or
  // to use up the watch.
  engine.RunSeconds(1.5f);
  EXPECT_EQ(stranger->GetComponent<Rigidbody>()->drag, 0);
  EXPECT_EQ(zone->tagList, std::vector<std::string>{"Weapon"});

  // No step runs between the two moves, so the zone goes straight from the stranger to the listed
  // part.
  Place(stranger, Vector3(kOutside, 0, 0));
  Place(weapon, Vector3(0));
  engine.RunSeconds(0.2f);
  EXPECT_EQ(weapon->GetComponent<Rigidbody>()->drag, 8);
}

// ---- animation gated by a zone ----------------------------------------------------------------

std::shared_ptr<AnimatorController> SwingController() {
  // The empty path is the animated object itself and "Arm" is its child. The first and last keys
  // are equal, so the loop closes without a jump; halfway, at 0.5 s, the yaw is 90 and the arm's y
  // is 2.
  auto clip = std::make_shared<AnimationClip>("swing", 1.f, true);
  clip->AddEulerKey("", 0, Vector3(0));
  clip->AddEulerKey("", 0.5f, Vector3(0, 90, 0));
  clip->AddEulerKey("", 1, Vector3(0));
  clip->AddPositionKey("Arm", 0, Vector3(1, 0, 0));
  clip->AddPositionKey("Arm", 0.5f, Vector3(1, 2, 0));
  clip->AddPositionKey("Arm", 1, Vector3(1, 0, 0));
  return AnimatorController::SingleClip(clip);
}

TEST(TriggerStartAnimation, AnimatesWhileOccupiedAndSnapsBackInTheFrameTheZoneEmpties) {
  HeadlessEngine engine;
  GameObject* zone = Zone(engine);
  GameObject* prop = engine.Create("Prop");
  prop->transform()->SetPosition(Vector3(5, 0, 0));
  prop->transform()->SetEulerAngles(Vector3(0, 10, 0));
  GameObject* arm = engine.Create("Arm", prop->transform());
  arm->transform()->SetLocalPosition(Vector3(1, 0.5f, 0));
  arm->transform()->SetLocalEulerAngles(Vector3(0, 0, 30));
  GameObject* hidden = engine.Create("Hidden", prop->transform());
  // Inactive children are left out of the recorded pose, which is why two entries are expected
  // below and not three.
  hidden->SetActive(false);
  TriggerStartAnimation* gate;
  {
    BuildScope scope;
    auto* animator = prop->AddComponent<Animator>();
    animator->controller = SwingController();
    // Disabled from the start, so the pose recorded by the gate is the one set above and not a
    // frame of the swing.
    animator->SetEnabled(false);
    gate = engine.Create("Gate")->AddComponent<TriggerStartAnimation>();
    gate->ifTrigger = zone->GetComponent<IfTrigger>();
    gate->animator = animator;
  }
  GameObject* visitor = Part(engine, "Visitor", "Untagged");
  engine.Steps(2);
  ASSERT_EQ(gate->localPositions3.size(), 2u);  // the prop and its active child
  // Index 1 is the arm in both lists: positions and angles share one order.
  EXPECT_TRUE(Math::ApproxEqual(gate->localPositions3[1], Vector3(1, 0.5f, 0)));
  EXPECT_NEAR(gate->localEulerAngles3[1].z, 30, 1e-3);

  Place(visitor, Vector3(0));
  // About 0.3 s of swing. The arm's y rises in a straight line from 0 to 2 over 0.5 s, so it is
  // near 1.2 by now; at rest it is 0.5, so a value above 0.6 has to come from the clip.
  engine.Steps(15);
  EXPECT_TRUE(gate->ifStatus);
  EXPECT_TRUE(prop->GetComponent<Animator>()->enabled());
  EXPECT_GT(arm->transform()->localPosition().y, 0.6f);

  Place(visitor, Vector3(kOutside, 0, 0));
  // A single step has to clear the status, stop the animator and restore the pose. Otherwise the
  // prop would stay stopped in mid-swing.
  engine.Steps(1);
  EXPECT_FALSE(gate->ifStatus);
  EXPECT_FALSE(prop->GetComponent<Animator>()->enabled());
  EXPECT_TRUE(Math::ApproxEqual(arm->transform()->localPosition(), Vector3(1, 0.5f, 0)));
  // The clip has no rotation for the arm, so this checks that writing back the recorded angles
  // leaves an unanimated value as it was. The prop's yaw below was animated and has to return to
  // 10.
  EXPECT_NEAR(Math::Angle(arm->transform()->localRotation(), Math::Euler(0, 0, 30)), 0, 0.01);
  EXPECT_NEAR(Math::Angle(prop->transform()->localRotation(), Math::Euler(0, 10, 0)), 0, 0.01);
  EXPECT_TRUE(Math::ApproxEqual(prop->transform()->localPosition(), Vector3(5, 0, 0)));
}

// ---- turning prop -----------------------------------------------------------------------------

TEST(TriggerTargetOrientation, TurnsAtItsRateTowardTheSideOfTheTarget) {
  struct Case {
    const char* name;
    Vector3 target;
    bool withSensor;
    float expectedYaw;  // degrees after one second; + is a right turn
  };
  const Case cases[] = {
      {"right", {5, 0, 5}, true, 5},
      {"left", {-5, 0, 5}, true, -5},
      {"straight behind", {0, 0, -5}, true, 0},
      {"straight ahead", {0, 0, 5}, true, 0},
      {"no sensor set", {5, 0, 5}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case, so the turret starts facing +z with no yaw left from the case
    // before.
    HeadlessEngine engine;
    GameObject* zone = Zone(engine);
    GameObject* turret = engine.Create("Turret");
    GameObject* target = engine.Create("Target");
    target->transform()->SetPosition(c.target);
    auto* prop = engine.Create("Driver")->AddComponent<TriggerTargetOrientation>();
    // Nothing enters the zone in any case: the turret turns with the sensor merely set, and
    // without one it stays still.
    if (c.withSensor) prop->triggerObject = zone->GetComponent<IfTrigger>();
    prop->oriObject = turret;
    prop->game = target;
    engine.Steps(50);  // one second of frames
    const Vector3 f = turret->transform()->forward();
    // atan2(x, z) is 0 along +z and grows toward +x, so a right turn is positive. The side targets
    // lie 45 degrees off, so after one second at 5 degrees per second the turret is still turning
    // and the yaw measures its rate.
    EXPECT_NEAR(std::atan2(f.x, f.z) * Math::kRad2Deg, c.expectedYaw, 1e-3);
  }
}

// ---- grabbing joint in a zone -----------------------------------------------------------------

struct Grabber {
  GameObject* zone;
  TriggerConnection* grab;
  ConfigurableJoint* joint;
};

Grabber MakeGrabber(HeadlessEngine& engine, std::vector<std::string> tags) {
  Grabber g;
  g.zone = Zone(engine);
  GameObject* hook = engine.Create("Hook");
  hook->transform()->SetPosition(Vector3(0, 3, 0));
  // The hook must not fall, since whatever the joint takes hangs from it. It has no collider, so
  // it cannot count as an occupant itself.
  hook->AddComponent<Rigidbody>()->isKinematic = true;
  g.joint = hook->AddComponent<ConfigurableJoint>();
  g.grab = engine.Create("Grab")->AddComponent<TriggerConnection>();
  g.grab->trigger = g.zone;
  g.grab->connection = hook;
  g.grab->tagList = std::move(tags);
  return g;
}

// A falling ball dropped into the zone.
GameObject* Dropped(HeadlessEngine& engine, const std::string& name, const std::string& tag, float x) {
  GameObject* go = engine.Create(name);
  go->tag = tag;
  // At y = 1 the ball starts inside the zone, whose floor is at y = -2, so it is an occupant from
  // the first steps. Callers space the balls by x to keep them from touching.
  go->transform()->SetPosition(Vector3(x, 1, 0));
  go->AddComponent<SphereCollider>()->radius = 0.2f;
  go->AddComponent<Rigidbody>();
  return go;
}

TEST(TriggerConnection, WithAnEmptyTagListGrabsAnyBodyAndALaterOccupantTakesItOver) {
  HeadlessEngine engine;
  Grabber g = MakeGrabber(engine, {});
  GameObject* ball = Dropped(engine, "Ball", "Untagged", 0.5f);
  engine.Steps(5);
  ASSERT_EQ(g.joint->connectedBody.Get(), ball->GetComponent<Rigidbody>());
  EXPECT_EQ(g.joint->xMotion, ConfigurableJointMotion::Locked);
  EXPECT_EQ(g.joint->yMotion, ConfigurableJointMotion::Locked);
  EXPECT_EQ(g.joint->zMotion, ConfigurableJointMotion::Locked);
  const float heldAt = ball->transform()->position().y;
  // One second, in which a free ball would fall almost 5 m.
  engine.Steps(50);
  EXPECT_NEAR(ball->transform()->position().y, heldAt, 0.05f);  // held, not falling

  // The first ball still hangs in the zone, so the joint has to choose the newcomer over a body
  // that never left.
  GameObject* later = Dropped(engine, "Later", "Untagged", -0.5f);
  engine.Steps(5);
  EXPECT_EQ(g.joint->connectedBody.Get(), later->GetComponent<Rigidbody>());
}

TEST(TriggerConnection, WithPlayerHeadListedItLetsAPlayerBodyFall) {
  HeadlessEngine engine;
  Grabber g = MakeGrabber(engine, {"PlayerHead"});
  GameObject* body = Dropped(engine, "Body", "PlayerBody", 0);
  // In 0.6 s a free body drops about 1.8 m, to roughly y = -0.8, while a held one would stay near
  // 1.
  engine.Steps(30);
  EXPECT_FALSE(g.joint->connectedBody);
  EXPECT_LT(body->transform()->position().y, 0.2f);

  // The falling body is still above the zone's floor during these steps, so the listed tag is
  // picked out while an unlisted occupant is present.
  GameObject* head = Dropped(engine, "Head", "PlayerHead", 1);
  engine.Steps(5);
  EXPECT_EQ(g.joint->connectedBody.Get(), head->GetComponent<Rigidbody>());
}

// ---- barrier switch ---------------------------------------------------------------------------

TEST(TriggerCollisionClosed, OnlyTheObjectItselfSwitchesTheBarriers) {
  HeadlessEngine engine;
  GameObject* zone = Zone(engine);
  GameObject* key = Part(engine, "Key", "Untagged");
  GameObject* child = Part(engine, "KeyChild", "Untagged", key->transform());
  auto* a = engine.Create("BarrierA")->AddComponent<CollisionClosed>();
  auto* b = engine.Create("BarrierB")->AddComponent<CollisionClosed>();
  auto* sw = zone->AddComponent<TriggerCollisionClosed>();
  sw->triggerObject = key;
  sw->collisionCloseds = {a, Ref<CollisionClosed>(), b};  // an unset entry is skipped
  engine.Steps(2);

  // The child has its own body and collider. Its entry must not count as the key's, although it
  // belongs to the key.
  Place(child, Vector3(0));
  engine.Steps(5);
  EXPECT_TRUE(a->ifClosed);
  EXPECT_TRUE(b->ifClosed);

  // The child rides along with the key. From -30, with the key at 30, it goes to -60 when the key
  // moves to 0, so the key alone is in the zone.
  Place(child, Vector3(-kOutside, 0, 0));
  Place(key, Vector3(0));
  engine.Steps(1);
  EXPECT_FALSE(a->ifClosed);
  EXPECT_FALSE(b->ifClosed);
  a->ifClosed = true;  // occupied steps keep it open
  engine.Steps(1);
  EXPECT_FALSE(a->ifClosed);

  Place(key, Vector3(kOutside, 0, 0));
  engine.Steps(1);
  EXPECT_TRUE(a->ifClosed);
  EXPECT_TRUE(b->ifClosed);
}

}  // namespace

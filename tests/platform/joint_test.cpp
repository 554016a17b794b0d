#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <cstdio>
#include <cstdlib>

#include "platform/physics/box_collider.h"
#include "platform/physics/configurable_joint.h"
#include "platform/physics/hinge_joint.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene.h"
#include "support/headless_engine.h"

namespace {

constexpr float kStep = 0.02f;
constexpr float kMaxDriveForce = 3.4028230607370965e38f;

// Runs a function at every fixed step (forces, targets, re-assignments).
struct EachStep : Component {
  std::function<void()> fn;
  void FixedUpdate() override {
    if (fn) fn();
  }
};

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quaternion& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// The conversion game code uses to turn a wanted local rotation into a joint target.
Quaternion TargetFor(const Vector3& axis, const Vector3& secondary, const Quaternion& target,
                     const Quaternion& start) {
  const Vector3 right = glm::normalize(axis);
  const Vector3 forward = glm::normalize(glm::cross(axis, secondary));
  const Vector3 up = glm::normalize(glm::cross(forward, right));
  const Quaternion w = Math::LookRotation(forward, up);
  return Math::Inverse(w) * (Math::Inverse(target) * start) * w;
}

// Twist of a joint-space rotation about the joint's X axis, degrees.
float TwistDegrees(const Quaternion& q) {
  const float s = q.w < 0 ? -1.f : 1.f;
  return 2 * std::atan2(s * q.x, s * q.w) * Math::kRad2Deg;
}

class JointTest : public HeadlessEngineTest {
 protected:
  // A fresh, empty scene for the next case of a table.
  static void FreshScene() { SceneManager::LoadSceneNow("Test"); }

  void Steps(int n, const std::function<void()>& after = nullptr) {
    for (int i = 0; i < n; ++i) {
      engine.Steps(1);
      if (after) after();
    }
  }

  static Rigidbody* Box(const std::string& name, const Vector3& position, const Vector3& size, float mass,
                        Transform* parent = nullptr, const Quaternion& rotation = Math::Identity()) {
    GameObject* go = NewGameObject(name, parent);
    go->transform()->SetPositionAndRotation(position, rotation);
    go->AddComponent<BoxCollider>()->size = size;
    auto* rb = go->AddComponent<Rigidbody>();
    rb->mass = mass;
    return rb;
  }

  static EachStep* OnEachStep(std::function<void()> fn) {
    auto* c = NewGameObject("Driver")->AddComponent<EachStep>();
    c->fn = std::move(fn);
    return c;
  }

  static void StiffDrive(ConfigurableJoint* j, float spring, float damper) {
    const JointDrive d{spring, damper, kMaxDriveForce};
    j->angularXDrive = d;
    j->angularYZDrive = d;
  }

  static void LockLinear(ConfigurableJoint* j) {
    j->xMotion = j->yMotion = j->zMotion = ConfigurableJointMotion::Locked;
  }

};

// A stiff six-axis drive on a 1 kg segment: the game's conversion of a wanted local rotation
// lands the segment there within a second, whatever the joint's axes, without NaN and without
// spinning faster than the body allows.
TEST_F(JointTest, StiffDriveReachesTargetRotation) {
  struct Case {
    Vector3 axis, secondary, start, target;  // Euler angles, degrees
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {60, 0, 0}},
      {{0, 0, 1}, {0, 1, 0}, {10, 20, 0}, {0, 45, 30}},
      {{0, 0, -1}, {0, 1, 0}, {0, 0, 15}, {-40, 20, 70}},
      {{1, 1, 0}, {0, 0, 1}, {5, -30, 10}, {30, -60, 110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.axis.x << "," << c.axis.y << "," << c.axis.z << " target "
                                    << c.target.x << "," << c.target.y << "," << c.target.z);
    FreshScene();
    const Quaternion start = Math::Euler(c.start), target = Math::Euler(c.target);
    Rigidbody* arm = Box("Arm", {0, 2, 0}, {0.1f, 0.3f, 0.1f}, 1, nullptr, start);
    auto* j = arm->gameObject()->AddComponent<ConfigurableJoint>();
    j->anchor = {0, 0.15f, 0};
    j->axis = c.axis;
    j->secondaryAxis = c.secondary;
    LockLinear(j);
    StiffDrive(j, 100000, 1000);
    j->targetRotation = TargetFor(c.axis, c.secondary, target, start);

    float worstSpeed = 0;
    Steps(50, [&] {
      ASSERT_TRUE(Finite(arm->transform()->position()) && Finite(arm->transform()->rotation()));
      worstSpeed = std::max(worstSpeed, glm::length(arm->angularVelocity()));
    });
    EXPECT_TRUE(j->isConnected());
    EXPECT_LT(Math::Angle(arm->transform()->rotation(), target), 3.f);
    EXPECT_LE(worstSpeed, arm->maxAngularVelocity * 1.01f);
    // The anchor stays where it was.
    EXPECT_LT(Math::Distance(arm->transform()->TransformPoint(j->anchor), start * Vector3(0, 0.15f, 0) + Vector3(0, 2, 0)),
              0.01f);
  }
}

// The game's arm: upper arm on the world, forearm and hand below it, each a child object with
// its own body and joint, spring 100000 and no damper, 50 rad/s allowed. The local rotations
// follow their targets, and the chain stays in one piece.
TEST_F(JointTest, StiffArmChainFollowsLocalTargets) {
  Rigidbody* upper = Box("UpperArm", {0, 2, 0}, {0.1f, 0.3f, 0.1f}, 1);
  Rigidbody* fore = Box("ForeArm", {0, 1.7f, 0}, {0.1f, 0.3f, 0.1f}, 1, upper->transform());
  Rigidbody* hand = Box("Hand", {0, 1.45f, 0}, {0.1f, 0.2f, 0.1f}, 2, fore->transform());
  struct Seg {
    Rigidbody* rb;
    Rigidbody* parent;
    Vector3 axis;
    Vector3 target;
  };
  Seg segs[] = {{upper, nullptr, {0, 0, 1}, {0, 30, 60}}, {fore, upper, {1, 0, 0}, {70, 0, 0}},
                {hand, fore, {1, 0, 0}, {-20, 40, 0}}};
  ConfigurableJoint* joints[3];
  for (int i = 0; i < 3; ++i) {
    Seg& s = segs[i];
    s.rb->maxAngularVelocity = 50;
    s.rb->solverIterations = 12;
    s.rb->solverVelocityIterations = 4;
    auto* j = s.rb->gameObject()->AddComponent<ConfigurableJoint>();
    j->connectedBody = s.parent;
    j->anchor = {0, 0.15f, 0};
    j->axis = s.axis;
    LockLinear(j);
    StiffDrive(j, 100000, 0);
    j->targetRotation = Quaternion(0, 0, 0, 0);
    joints[i] = j;
  }
  Steps(5);
  // Every segment started with the identity as its local rotation.
  for (int i = 0; i < 3; ++i)
    joints[i]->targetRotation = TargetFor(segs[i].axis, {0, 1, 0}, Math::Euler(segs[i].target), Math::Identity());
  float worstSpeed = 0;
  Steps(50, [&] {
    for (int i = 0; i < 3; ++i) {
      Rigidbody* rb = segs[i].rb;
      ASSERT_TRUE(Finite(rb->transform()->position()) && Finite(rb->angularVelocity()));
      worstSpeed = std::max(worstSpeed, glm::length(rb->angularVelocity()));
    }
  });
  // Bullet's iterations leave a stiff chain a few degrees short of its targets under its weight
  // (the forearm lags most); what matters is that it gets there and stays in one piece.
  for (int i = 0; i < 3; ++i) {
    EXPECT_LT(Math::Angle(segs[i].rb->transform()->localRotation(), Math::Euler(segs[i].target)), 10.f) << i;
    if (!segs[i].parent) continue;
    const Vector3 a = segs[i].rb->transform()->TransformPoint(joints[i]->anchor);
    const Vector3 b = segs[i].parent->transform()->TransformPoint(joints[i]->connectedAnchor);
    EXPECT_LT(Math::Distance(a, b), 0.03f) << i;
  }
  EXPECT_LE(worstSpeed, 50 * 1.01f);
}

// The rig resets targets to the all-zero quaternion: that is the rest pose, not a NaN.
TEST_F(JointTest, ZeroQuaternionTargetIsRestPose) {
  const Quaternion rest = Math::Euler(0, 30, 0);
  Rigidbody* arm = Box("Arm", {0, 2, 0}, {0.1f, 0.3f, 0.1f}, 1, nullptr, rest);
  auto* j = arm->gameObject()->AddComponent<ConfigurableJoint>();
  j->anchor = {0, 0.15f, 0};
  LockLinear(j);
  StiffDrive(j, 100000, 1000);
  j->targetRotation = Math::Euler(50, 0, 40);
  Steps(40);
  ASSERT_GT(Math::Angle(arm->transform()->rotation(), rest), 40.f);
  j->targetRotation = Quaternion(0, 0, 0, 0);
  Steps(50, [&] { ASSERT_TRUE(Finite(arm->transform()->rotation())); });
  EXPECT_LT(Math::Angle(arm->transform()->rotation(), rest), 2.f);
  EXPECT_LT(Math::Angle(j->currentJointRotation(), Math::Identity()), 2.f);
}

// A leg hinge spring settles at its target angle, and angle() tells the truth about the pose.
TEST_F(JointTest, HingeSpringSettlesAtTarget) {
  struct Case {
    float spring, damper, target;
  };
  for (const Case c : {Case{3000, 0, 30}, Case{3000, 100, -45}, Case{3000, 0, 0}, Case{800, 40, 60}}) {
    SCOPED_TRACE(testing::Message() << "spring " << c.spring << " damper " << c.damper << " target " << c.target);
    FreshScene();
    Rigidbody* body = Box("Body", {0, 2, 0}, {0.4f, 0.4f, 0.3f}, 60);
    body->isKinematic = true;
    Rigidbody* leg = Box("Leg", {0.1f, 1.4f, 0}, {0.2f, 0.8f, 0.2f}, 5);
    auto* h = leg->gameObject()->AddComponent<HingeJoint>();
    h->connectedBody = body;
    h->anchor = {0, 0.4f, 0};
    h->axis = {1, 0, 0};
    h->useSpring = true;
    h->spring = {c.spring, c.damper, c.target};
    Steps(150);
    // Gravity bends the softest case a little: k * error = m g l sin(target).
    EXPECT_NEAR(h->angle(), c.target, c.spring < 1000 ? 2.5f : 1.f);
    EXPECT_LT(std::abs(h->velocity()), 3.f);
    const Quaternion expected = Math::AngleAxis(h->angle(), {1, 0, 0});
    EXPECT_LT(Math::Angle(leg->transform()->rotation(), expected), 0.5f);
  }
}

// Swinging the target like the walk does moves the leg back and forth without drift, and
// re-assigning the same connected body every step (as the grabbing props do) keeps the rest pose.
TEST_F(JointTest, HingeFollowsMovingTargetAndSameBodyDoesNotRebuild) {
  Rigidbody* body = Box("Body", {0, 2, 0}, {0.4f, 0.4f, 0.3f}, 60);
  body->isKinematic = true;
  Rigidbody* leg = Box("Leg", {0.1f, 1.4f, 0}, {0.2f, 0.8f, 0.2f}, 5);
  auto* h = leg->gameObject()->AddComponent<HingeJoint>();
  h->connectedBody = body;
  h->anchor = {0, 0.4f, 0};
  h->useSpring = true;
  h->spring = {3000, 0, 0};
  float timer = 0, lo = 0, hi = 0;
  OnEachStep([&] {
    timer += kStep * 10;
    h->spring.targetPosition = 30 * std::cos(timer);
    h->connectedBody = body;
  });
  Steps(200, [&] {
    lo = std::min(lo, h->angle());
    hi = std::max(hi, h->angle());
  });
  EXPECT_GT(hi, 20.f);
  EXPECT_LT(hi, 34.f);
  EXPECT_LT(lo, -20.f);
  EXPECT_GT(lo, -34.f);
}

// Limits hold against a torque far stronger than the body's weight.
TEST_F(JointTest, HingeLimitsHold) {
  Rigidbody* body = Box("Body", {0, 2, 0}, {0.4f, 0.4f, 0.3f}, 60);
  body->isKinematic = true;
  Rigidbody* leg = Box("Leg", {0, 1.4f, 0}, {0.2f, 0.8f, 0.2f}, 5);
  auto* h = leg->gameObject()->AddComponent<HingeJoint>();
  h->connectedBody = body;
  h->anchor = {0, 0.4f, 0};
  h->useLimits = true;
  h->limits = {-20, 45};
  float torque = 300;
  OnEachStep([&] { leg->AddTorque(Vector3(torque, 0, 0)); });
  float lo = 0, hi = 0;
  Steps(60, [&] { hi = std::max(hi, h->angle()); });
  EXPECT_NEAR(h->angle(), 45, 2);
  torque = -300;
  Steps(60, [&] { lo = std::min(lo, h->angle()); });
  EXPECT_NEAR(h->angle(), -20, 2);
  EXPECT_LT(hi, 48.f);
  EXPECT_GT(lo, -23.f);
}

// Six-axis limits: twist between low and high X, swings within the Y and Z limits; pushed
// about each joint axis in turn, far beyond them.
TEST_F(JointTest, ConfigurableAngularLimitsHold) {
  struct Case {
    Vector3 torque;  // joint frame = world frame at rest here
    float expectTwistMax, expectTwistMin, expectAngleMax, expectReach;
  };
  const Case cases[] = {
      {{200, 0, 0}, 60, -1, 62, 56},   // twist up to the high X limit
      {{-200, 0, 0}, 1, -30, 32, 26},  // down to the low X limit
      {{0, 200, 0}, 2, -2, 42, 36},    // swing about Y, limit 40
      {{0, 0, 200}, 2, -2, 22, 17},    // swing about Z, limit 20
      {{0, 140, 140}, 2, -2, 42, 24},  // diagonally: on the elliptic cone (25 degrees that way)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "torque " << c.torque.x << "," << c.torque.y << "," << c.torque.z);
    FreshScene();
    Rigidbody* arm = Box("Arm", {0, 2, 0}, {0.3f, 0.3f, 0.3f}, 1);
    arm->useGravity = false;
    arm->maxAngularVelocity = 50;
    auto* j = arm->gameObject()->AddComponent<ConfigurableJoint>();
    LockLinear(j);
    j->angularXMotion = j->angularYMotion = j->angularZMotion = ConfigurableJointMotion::Limited;
    j->lowAngularXLimit.limit = -30;
    j->highAngularXLimit.limit = 60;
    j->angularYLimit.limit = 40;
    j->angularZLimit.limit = 20;
    OnEachStep([&] { arm->AddTorque(c.torque); });
    float worstAngle = 0, twistMax = -180, twistMin = 180;
    Steps(75, [&] {
      const Quaternion q = j->currentJointRotation();
      worstAngle = std::max(worstAngle, Math::Angle(q, Math::Identity()));
      twistMax = std::max(twistMax, TwistDegrees(q));
      twistMin = std::min(twistMin, TwistDegrees(q));
    });
    EXPECT_LE(worstAngle, c.expectAngleMax);
    EXPECT_GT(worstAngle, c.expectReach);  // it did reach the limit
    EXPECT_LE(twistMax, c.expectTwistMax + 2);
    EXPECT_GE(twistMin, c.expectTwistMin - 2);
  }
}

// Handing the joint another body at run time reconnects at the current relative pose: nothing
// jumps, and from then on the joint follows the new body, not the old one.
TEST_F(JointTest, ChangingConnectedBodyReconnectsWithoutJump) {
  Rigidbody* first = Box("First", {0, 2, 0}, {0.2f, 0.2f, 0.2f}, 1);
  first->isKinematic = true;
  Rigidbody* second = Box("Second", {2, 2.5f, 0}, {0.2f, 0.2f, 0.2f}, 1, nullptr, Math::Euler(0, 30, 0));
  second->isKinematic = true;
  Rigidbody* held = Box("Held", {0, 1.5f, 0}, {0.2f, 0.4f, 0.2f}, 1);
  auto* j = held->gameObject()->AddComponent<ConfigurableJoint>();
  j->connectedBody = first;
  LockLinear(j);
  j->angularXMotion = j->angularYMotion = j->angularZMotion = ConfigurableJointMotion::Locked;
  Steps(25);
  const Vector3 before = held->transform()->position();
  const Quaternion beforeRot = held->transform()->rotation();
  EXPECT_LT(Math::Distance(before, Vector3(0, 1.5f, 0)), 0.01f);

  j->connectedBody = second;
  Steps(1);
  EXPECT_LT(Math::Distance(held->transform()->position(), before), 0.002f);
  EXPECT_LT(Math::Angle(held->transform()->rotation(), beforeRot), 0.5f);

  // Offset to the new body is kept while it moves; the old one no longer matters.
  const Vector3 offset = held->transform()->position() - second->transform()->position();
  Steps(50, [&] {
    second->transform()->Translate(Vector3(0, 0.01f, 0.005f), Space::World);
    first->transform()->Translate(Vector3(0.02f, 0, 0), Space::World);
  });
  EXPECT_LT(Math::Distance(held->transform()->position() - second->transform()->position(), offset), 0.02f);
}

// Linear motions locked: the anchor points stay together under a heavy pull.
TEST_F(JointTest, LockedLinearMotionKeepsAnchorTogetherUnderLoad) {
  Rigidbody* hook = Box("Hook", {0, 3, 0}, {0.2f, 0.2f, 0.2f}, 1);
  hook->isKinematic = true;
  Rigidbody* load = Box("Load", {0, 2.5f, 0}, {0.3f, 0.6f, 0.3f}, 10);
  auto* j = load->gameObject()->AddComponent<ConfigurableJoint>();
  j->connectedBody = hook;
  j->anchor = {0, 0.3f, 0};
  LockLinear(j);
  OnEachStep([&] { load->AddForce(Vector3(400, 0, 150)); });
  float worst = 0, reach = 0;
  Steps(100, [&] {
    const Vector3 a = load->transform()->TransformPoint(j->anchor);
    const Vector3 b = hook->transform()->TransformPoint(j->connectedAnchor);
    worst = std::max(worst, Math::Distance(a, b));
    reach = std::max(reach, load->transform()->position().x);
  });
  EXPECT_LT(worst, 0.01f);
  // It swung out under the pull, so the load really was carried by the joint.
  EXPECT_GT(reach, 0.25f);
}

// The grabbing props: a joint with everything free is handed a falling body and has its linear
// motions locked at run time. From then on the body hangs at the distance it had from the
// joint's anchor at that moment; with the angular motions locked as well, at the very offset.
TEST_F(JointTest, GrabAtRunTimeHoldsCurrentOffset) {
  for (bool lockAngular : {false, true}) {
    SCOPED_TRACE(lockAngular);
    FreshScene();
    Rigidbody* prop = Box("Prop", {0, 2, 0}, {0.5f, 0.5f, 0.5f}, 1);
    prop->isKinematic = true;
    auto* j = prop->gameObject()->AddComponent<ConfigurableJoint>();
    Rigidbody* thing = Box("Thing", {1, 2, 0}, {0.2f, 0.2f, 0.2f}, 2);
    Steps(10);
    ASSERT_LT(thing->transform()->position().y, 1.95f);  // free: it falls
    j->connectedBody = thing;
    LockLinear(j);
    if (lockAngular) j->angularXMotion = j->angularYMotion = j->angularZMotion = ConfigurableJointMotion::Locked;
    Steps(1);
    const Vector3 pivot = prop->transform()->TransformPoint(j->anchor);
    const Vector3 offset = thing->transform()->position() - pivot;
    float worstDistance = 0, worstOffset = 0;
    Steps(50, [&] {
      const Vector3 now = thing->transform()->position() - pivot;
      worstDistance = std::max(worstDistance, std::abs(glm::length(now) - glm::length(offset)));
      worstOffset = std::max(worstOffset, Math::Distance(now, offset));
    });
    EXPECT_LT(worstDistance, 0.01f);
    if (lockAngular)
      EXPECT_LT(worstOffset, 0.01f);
    else
      EXPECT_GT(worstOffset, 0.1f);  // it swings about the anchor like a pendulum
  }
}

// Disabling takes the constraint out at once; enabling reconnects at the pose of that moment.
// Destroying the connected body leaves the joint on the world, where the body is.
TEST_F(JointTest, DisableEnableAndDestroyedConnectedBody) {
  Rigidbody* hook = Box("Hook", {0, 3, 0}, {0.2f, 0.2f, 0.2f}, 1);
  hook->isKinematic = true;
  Rigidbody* load = Box("Load", {0, 2.5f, 0}, {0.2f, 0.4f, 0.2f}, 1);
  auto* j = load->gameObject()->AddComponent<ConfigurableJoint>();
  j->connectedBody = hook;
  LockLinear(j);
  Steps(10);
  ASSERT_TRUE(j->isConnected());
  j->SetEnabled(false);
  EXPECT_FALSE(j->isConnected());
  Steps(15);
  const float dropped = load->transform()->position().y;
  EXPECT_LT(dropped, 2.3f);
  load->SetVelocity(Vector3(0));
  j->SetEnabled(true);
  Steps(1);
  EXPECT_TRUE(j->isConnected());
  Steps(20);
  EXPECT_NEAR(load->transform()->position().y, dropped, 0.01f);  // held where it was, no snap back

  Destroy(hook->gameObject());
  Steps(30, [&] { ASSERT_TRUE(Finite(load->transform()->position())); });
  EXPECT_FALSE(static_cast<bool>(j->connectedBody));
  EXPECT_TRUE(j->isConnected());
  EXPECT_NEAR(load->transform()->position().y, dropped, 0.02f);

  Destroy(load->gameObject());
  Steps(3);
}

// enableCollision decides whether two connected, overlapping bodies push each other apart.
TEST_F(JointTest, EnableCollisionBetweenConnectedBodies) {
  for (bool collide : {false, true}) {
    SCOPED_TRACE(collide);
    FreshScene();
    Rigidbody* a = Box("A", {0, 2, 0}, {0.4f, 0.4f, 0.4f}, 1);
    Rigidbody* b = Box("B", {0.2f, 2, 0}, {0.4f, 0.4f, 0.4f}, 1);
    a->useGravity = b->useGravity = false;
    auto* j = b->gameObject()->AddComponent<ConfigurableJoint>();
    j->connectedBody = a;  // every motion free: the joint holds nothing
    j->enableCollision = collide;
    Steps(25);
    const float gap = Math::Distance(a->transform()->position(), b->transform()->position());
    if (collide)
      EXPECT_GT(gap, 0.3f);
    else
      EXPECT_NEAR(gap, 0.2f, 0.01f);
  }
}

// A joint breaks (and is destroyed) when the force it needs exceeds breakForce.
TEST_F(JointTest, BreakForce) {
  for (float limit : {50.f, 500.f}) {
    SCOPED_TRACE(limit);
    FreshScene();
    Rigidbody* load = Box("Load", {0, 2, 0}, {0.2f, 0.2f, 0.2f}, 10);  // 98 N of weight
    auto* j = load->gameObject()->AddComponent<ConfigurableJoint>();
    LockLinear(j);
    j->breakForce = limit;
    Ref<ConfigurableJoint> ref(j);
    engine.Quiet();
    Steps(50);
    if (limit < 98) {
      EXPECT_FALSE(static_cast<bool>(ref));
      EXPECT_LT(load->transform()->position().y, 1.5f);
      EXPECT_TRUE(engine.LogContains("broke"));
    } else {
      ASSERT_TRUE(static_cast<bool>(ref));
      EXPECT_NEAR(load->transform()->position().y, 2, 0.01f);
      EXPECT_NEAR(glm::length(j->currentForce()), 98.1f, 5);
    }
  }
}

// Joints set up wrongly say so once and leave the simulation sound.
TEST_F(JointTest, BadSetUpIsLoggedOnceAndHarmless) {
  engine.Quiet();
  GameObject* bare = NewGameObject("NoBody");
  bare->AddComponent<HingeJoint>();
  Rigidbody* self = Box("Self", {0, 2, 0}, {0.2f, 0.2f, 0.2f}, 1);
  auto* selfJoint = self->gameObject()->AddComponent<HingeJoint>();
  selfJoint->connectedBody = self;
  Rigidbody* nan = Box("Nan", {3, 2, 0}, {0.2f, 0.4f, 0.2f}, 1);
  auto* nanJoint = nan->gameObject()->AddComponent<ConfigurableJoint>();
  LockLinear(nanJoint);
  StiffDrive(nanJoint, 100000, 0);
  nanJoint->targetRotation = Quaternion(NAN, 0, 0, 1);
  nanJoint->axis = Vector3(0);
  nanJoint->anchor = {0, 0.2f, 0};
  Steps(20);
  EXPECT_EQ(engine.LogCount("needs a Rigidbody"), 1);
  EXPECT_EQ(engine.LogCount("its own body"), 1);
  EXPECT_FALSE(selfJoint->isConnected());
  EXPECT_TRUE(nanJoint->isConnected());
  EXPECT_TRUE(Finite(nan->transform()->position()));
  EXPECT_TRUE(Finite(nan->transform()->rotation()));
  EXPECT_NEAR(nan->transform()->position().y, 2, 0.01f);
}

// A joint that connects while its connected body is being moved (a kinematic trunk walking from
// the first step: Bullet already holds its next pose) is built on the poses the bodies have in
// that step, and follows the trunk without lagging or leading: the anchor points meet while it
// walks and after it stops, with no step's walk kept in the joint as an offset.
TEST_F(JointTest, JointOnAMovingKinematicBodyKeepsItsAnchor) {
  Rigidbody* trunk = Box("Trunk", {0, 2, 0}, {0.3f, 0.3f, 0.3f}, 60);
  trunk->isKinematic = true;
  Rigidbody* arm = Box("Arm", {0.3f, 1.85f, 0}, {0.1f, 0.3f, 0.1f}, 1, trunk->transform());
  auto* j = arm->gameObject()->AddComponent<ConfigurableJoint>();
  j->connectedBody = trunk;
  j->anchor = {0, 0.15f, 0};
  LockLinear(j);
  int step = 0;
  OnEachStep([&] {
    if (step++ < 30) trunk->MovePosition(trunk->position() + Vector3(0, 0, 0.05f));
  });
  auto gap = [&] {
    const Vector3 a = arm->transform()->TransformPoint(j->anchor);
    return Math::Distance(a, trunk->transform()->TransformPoint({0.3f, 0, 0}));
  };
  Steps(15);  // getting the arm going
  float walking = 0;
  Steps(15, [&] { walking = std::max(walking, gap()); });
  Steps(40);
  EXPECT_NEAR(j->connectedAnchor.x, 0.3f, 1e-4f);
  EXPECT_NEAR(j->connectedAnchor.z, 0, 1e-4f);
  EXPECT_LT(walking, 0.003f);
  EXPECT_LT(gap(), 0.002f);
}

// Numbers that are not numbers, set on a working joint in the middle of a run, or a connected
// body that went bad elsewhere: nothing of it reaches the segment. Values the joint can read
// another way keep it working; a broken anchor suspends it with one log line.
TEST_F(JointTest, BadNumbersNeverReachTheBodies) {
  const float nan = std::nanf(""), inf = JointBase::kInfinity;
  struct Case {
    const char* what;
    std::function<void(ConfigurableJoint&, Rigidbody& trunk)> spoil;
    bool keepsHolding;
  };
  const Case cases[] = {
      {"target", [&](ConfigurableJoint& j, Rigidbody&) { j.targetRotation = Quaternion(nan, 0, 0, 1); }, true},
      {"huge target",
       [&](ConfigurableJoint& j, Rigidbody&) { j.targetRotation = Quaternion(1e30f, 1e30f, 0, 1e30f); }, true},
      {"spring", [&](ConfigurableJoint& j, Rigidbody&) { j.angularYZDrive.positionSpring = nan; }, true},
      {"infinite spring", [&](ConfigurableJoint& j, Rigidbody&) { j.angularXDrive.positionSpring = inf; }, true},
      {"damper", [&](ConfigurableJoint& j, Rigidbody&) { j.angularXDrive.positionDamper = nan; }, true},
      {"force", [&](ConfigurableJoint& j, Rigidbody&) { j.angularYZDrive.maximumForce = nan; }, true},
      {"limits", [&](ConfigurableJoint& j, Rigidbody&) {
         j.lowAngularXLimit.limit = nan;
         j.angularYLimit.limit = inf;
         j.angularZLimit.limit = -inf;
       }, true},
      {"axis",
       [&](ConfigurableJoint& j, Rigidbody&) {
         j.axis = Vector3(nan, 0, 0);
         j.secondaryAxis = Vector3(inf);
       },
       true},
      {"anchor", [&](ConfigurableJoint& j, Rigidbody&) { j.anchor = Vector3(0, nan, 0); }, false},
      {"connected body", [&](ConfigurableJoint&, Rigidbody& trunk) { trunk.SetAngularVelocity(Vector3(nan)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshScene();
    engine.Quiet();
    Rigidbody* trunk = Box("Trunk", {0, 2, 0}, {0.3f, 0.3f, 0.3f}, 60);
    trunk->useGravity = false;
    // Not the trunk's child: a broken trunk's transform would carry its children's along.
    Rigidbody* seg = Box("Segment", {0, 2.48f, 0}, {0.54f, 0.36f, 0.32f}, 5);
    auto* j = seg->gameObject()->AddComponent<ConfigurableJoint>();
    j->connectedBody = trunk;
    j->anchor = {0, -0.18f, 0};
    LockLinear(j);
    j->angularXMotion = j->angularYMotion = j->angularZMotion = ConfigurableJointMotion::Limited;
    j->lowAngularXLimit.limit = -30;
    j->highAngularXLimit.limit = 30;
    j->angularYLimit.limit = 30;
    j->angularZLimit.limit = 25;
    StiffDrive(j, 40, 0);
    Steps(50);
    c.spoil(*j, *trunk);
    float worstGap = 0;
    for (int i = 0; i < 100; ++i) {
      Steps(1);
      ASSERT_TRUE(Finite(seg->transform()->position()) && Finite(seg->transform()->rotation()) &&
                  Finite(seg->velocity()) && Finite(seg->angularVelocity()))
          << "step " << i;
      const Vector3 a = seg->transform()->TransformPoint(j->anchor);
      const Vector3 b = trunk->transform()->TransformPoint(j->connectedAnchor);
      if (Finite(a) && Finite(b)) worstGap = std::max(worstGap, Math::Distance(a, b));
    }
    if (c.keepsHolding) {
      EXPECT_TRUE(j->isConnected());
      EXPECT_LT(worstGap, 0.03f);
    }
  }
  EXPECT_EQ(engine.LogCount("anchor or pose is not a number"), 1);
}

// ---- soft segments on a moving trunk ------------------------------------------------------------
// The fighters' chest and head stand above their anchors, the arms hang below; their drives are
// soft springs without damper and with an unbounded force, weaker than gravity on most segments,
// so the segment sags onto its limits and rests there, carried by a trunk that walks and turns.

enum class Limits { Narrow, Wide, Locked, Free };
enum class Trunk { Still, KinematicWalk, DynamicWalk };
enum class Pose { Inverted, Hanging };

struct SegmentCase {
  float spring, damper, mass;
  Limits limits;
  Trunk trunk = Trunk::Still;
  Pose pose = Pose::Inverted;
  float maxForce = kMaxDriveForce;
};

struct SegmentRun {
  bool finite = true;
  float worstGap = 0;     // metres between the two anchor points
  float worstSpeed = 0;   // segment angular speed over its limit (1 = at the limit)
  float worstExcess = 0;  // degrees beyond the angular limits (Locked: away from the rest pose)
  float worstDrift = 0;   // metres the anchor moved from where the trunk carries it, start pose
  float endSpin = 0;      // rad/s, segment against trunk, over the last second
  Quaternion endRotation{1, 0, 0, 0};  // joint rotation at the end
};

// Twist about X and the swing's Y and Z rotation-vector parts (degrees) of a joint rotation:
// q = swing * twist.
void TwistSwingDegrees(Quaternion q, float& twist, float& swingY, float& swingZ) {
  if (q.w < 0) q = -q;
  const float t = std::sqrt(q.w * q.w + q.x * q.x);
  twist = t > 1e-6f ? 2 * std::atan2(q.x, q.w) * Math::kRad2Deg : 0;
  const float sy = t > 1e-6f ? (q.y * q.w - q.z * q.x) / t : q.y;
  const float sz = t > 1e-6f ? (q.y * q.x + q.z * q.w) / t : q.z;
  const float sn = std::sqrt(sy * sy + sz * sz);
  const float angle = 2 * std::atan2(sn, t) * Math::kRad2Deg;
  swingY = sn > 1e-9f ? angle * sy / sn : 0;
  swingZ = sn > 1e-9f ? angle * sz / sn : 0;
}

// Degrees by which a joint rotation is outside the joint's angular motions and limits.
float LimitExcess(const ConfigurableJoint& j, const Quaternion& q) {
  float twist, sy, sz;
  TwistSwingDegrees(q, twist, sy, sz);
  float excess = 0;
  if (j.angularXMotion == ConfigurableJointMotion::Limited)
    excess = std::max({excess, j.lowAngularXLimit.limit - twist, twist - j.highAngularXLimit.limit});
  if (j.angularXMotion == ConfigurableJointMotion::Locked) excess = std::max(excess, std::abs(twist));
  if (j.angularYMotion == ConfigurableJointMotion::Locked) excess = std::max(excess, std::abs(sy));
  if (j.angularZMotion == ConfigurableJointMotion::Locked) excess = std::max(excess, std::abs(sz));
  const float swing = std::sqrt(sy * sy + sz * sz);
  if (j.angularYMotion == ConfigurableJointMotion::Limited && j.angularZMotion == ConfigurableJointMotion::Limited &&
      swing > 1e-4f) {
    const float ey = sy / swing / j.angularYLimit.limit, ez = sz / swing / j.angularZLimit.limit;
    excess = std::max(excess, swing - 1 / std::sqrt(ey * ey + ez * ez));
  }
  return excess;
}

const char* Name(Limits l) {
  switch (l) {
    case Limits::Narrow: return "narrow";
    case Limits::Wide: return "wide";
    case Limits::Locked: return "locked";
    default: return "free";
  }
}
const char* Name(Trunk t) {
  switch (t) {
    case Trunk::Still: return "still";
    case Trunk::KinematicWalk: return "kinematic walk";
    default: return "dynamic walk";
  }
}

std::ostream& operator<<(std::ostream& os, const SegmentCase& c) {
  return os << "spring " << c.spring << " damper " << c.damper << " mass " << c.mass << " limits " << Name(c.limits)
            << " trunk " << Name(c.trunk) << (c.pose == Pose::Inverted ? " inverted" : " hanging") << " maxForce "
            << c.maxForce;
}

class SoftSegmentTest : public JointTest {
 protected:
  // A 60 kg trunk (kinematic unless it walks as a dynamic body) and one segment, its child
  // object, on a six-axis joint with the linear motions locked: the reported set-up. The segment
  // is nudged after the first step as a hit would; the trunk stands, or walks at 2 m/s turning
  // at 1.5 rad/s, one way and then the other every 1.2 s.
  SegmentRun Run(const SegmentCase& c, float seconds = 5) {
    FreshScene();
    Rigidbody* trunk = Box("Trunk", {0, 2, 0}, {0.3f, 0.3f, 0.3f}, 60);
    trunk->isKinematic = c.trunk != Trunk::DynamicWalk;
    trunk->useGravity = false;
    const Vector3 local(0, c.pose == Pose::Inverted ? 0.3f : -0.2f, 0);
    GameObject* go = NewGameObject("Segment", trunk->transform());
    go->transform()->SetLocalPosition(local);
    auto* box = go->AddComponent<BoxCollider>();
    if (c.pose == Pose::Inverted) {
      box->size = {0.54f, 0.36f, 0.32f};
      box->center = {0, 0.18f, 0};
    } else {
      box->size = {0.1f, 0.3f, 0.1f};
      box->center = {0, -0.15f, 0};
    }
    Rigidbody* seg = go->AddComponent<Rigidbody>();
    seg->mass = c.mass;
    auto* j = go->AddComponent<ConfigurableJoint>();
    j->connectedBody = trunk;
    LockLinear(j);
    const ConfigurableJointMotion m = c.limits == Limits::Locked ? ConfigurableJointMotion::Locked
                                      : c.limits == Limits::Free ? ConfigurableJointMotion::Free
                                                                 : ConfigurableJointMotion::Limited;
    j->angularXMotion = j->angularYMotion = j->angularZMotion = m;
    const bool wide = c.limits == Limits::Wide;
    j->lowAngularXLimit.limit = wide ? -170 : -30;
    j->highAngularXLimit.limit = wide ? 170 : 30;
    j->angularYLimit.limit = wide ? 170 : 30;
    j->angularZLimit.limit = wide ? 170 : 25;
    j->angularXDrive = j->angularYZDrive = JointDrive{c.spring, c.damper, c.maxForce};
    j->targetRotation = Quaternion(0, 0, 0, 0);

    float heading = 0;
    int step = 0;
    OnEachStep([&] {
      if (c.trunk == Trunk::Still) return;
      const float turn = (step++ / 60) % 2 ? -1.5f : 1.5f;
      heading += turn * kStep;
      const Vector3 forward(std::sin(heading), 0, std::cos(heading));
      if (c.trunk == Trunk::KinematicWalk) {
        trunk->MovePosition(trunk->position() + forward * (2 * kStep));
        trunk->MoveRotation(Math::AngleAxis(heading * Math::kRad2Deg, {0, 1, 0}));
      } else {
        trunk->SetVelocity(forward * 2.f);
        trunk->SetAngularVelocity({0, turn, 0});
      }
    });

    SegmentRun r;
    Steps(1);
    seg->SetAngularVelocity({0.3f, 0, 0.5f});
    const int n = static_cast<int>(seconds / kStep);
    for (int i = 0; i < n; ++i) {
      Steps(1);
      const Transform* ts = seg->transform();
      const Transform* tt = trunk->transform();
      r.finite = Finite(ts->position()) && Finite(ts->rotation()) && Finite(seg->angularVelocity()) &&
                 Finite(seg->velocity()) && Finite(tt->position()) && Finite(tt->rotation());
      if (!r.finite) break;
      const Vector3 a = ts->TransformPoint(j->anchor);
      const Vector3 b = tt->TransformPoint(j->connectedAnchor);
      r.worstGap = std::max(r.worstGap, Math::Distance(a, b));
      r.worstDrift = std::max(r.worstDrift, Math::Distance(a, tt->TransformPoint(local)));
      r.worstSpeed = std::max(r.worstSpeed, glm::length(seg->angularVelocity()) / seg->maxAngularVelocity);
      const Quaternion q = j->currentJointRotation();
      if (c.limits != Limits::Free) r.worstExcess = std::max(r.worstExcess, LimitExcess(*j, q));
      if (i >= n - 50)
        r.endSpin = std::max(r.endSpin, glm::length(seg->angularVelocity() - trunk->angularVelocity()));
      r.endRotation = q;
    }
    return r;
  }

  // What every run must show: sound numbers, the segment on its anchor, no faster than its body
  // allows, never outside its limits, and (on a trunk that stands) come to rest within its
  // limits.
  static void ExpectSound(const SegmentCase& c, const SegmentRun& r) {
    ASSERT_TRUE(r.finite);
    EXPECT_LT(r.worstGap, 0.03f);
    EXPECT_LT(r.worstDrift, 0.03f);  // the joint's anchor is where it was built, not elsewhere
    EXPECT_LE(r.worstSpeed, 1.01f);
    EXPECT_LE(r.worstExcess, 1.5f);
    if (c.trunk == Trunk::Still && (c.limits == Limits::Narrow || c.limits == Limits::Locked)) {
      EXPECT_LT(r.endSpin, 0.5f);
    }
  }
};

// The report: an inverted 1-5 kg segment on a standing trunk, nudged once, blew up within three
// steps when its spring was weaker than gravity. A weak drive must let it sag onto its limits
// and lie there; a strong one holds it up.
TEST_F(SoftSegmentTest, InvertedSegmentSagsOntoItsLimitsOrStandsUp) {
  struct Case {
    SegmentCase c;
    bool sags;  // gravity (m g 0.18 m per radian) beats the spring
  };
  const Case cases[] = {
      {{40, 0, 5, Limits::Narrow, Trunk::Still, Pose::Inverted, 1e6f}, false},
      {{40, 0, 5, Limits::Narrow}, false},
      {{40, 0, 5, Limits::Wide, Trunk::Still, Pose::Inverted, 1e6f}, false},
      {{0, 0, 5, Limits::Narrow}, true},
      {{0, 0, 5, Limits::Wide}, true},
      {{1000, 0, 5, Limits::Wide}, false},
      {{5, 0, 1, Limits::Narrow}, false},
      {{40, 0, 1, Limits::Wide}, false},
      {{100, 0, 1, Limits::Narrow}, false},
      {{3, 0, 5, Limits::Narrow}, true},
      {{5, 0, 5, Limits::Wide, Trunk::Still, Pose::Inverted, 1e6f}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.c);
    const SegmentRun r = Run(k.c);
    ExpectSound(k.c, r);
    const float tilt = Math::Angle(r.endRotation, Math::Identity());
    if (!k.sags) {
      EXPECT_LT(tilt, 3.f);
    } else if (k.c.limits == Limits::Narrow) {
      // Lying on the cone (25 to 30 degrees), not short of it.
      EXPECT_GT(tilt, 22.f);
    } else {
      EXPECT_GT(tilt, 90.f);  // fallen over, onto the wide cone or swinging below it
    }
  }
}

// The sweep: spring 0..1e6, damper 0..1e4 and mass 0.5..60 kg, each with narrow, wide, locked
// and free angular motions, on a standing trunk, a walking kinematic one and a walking dynamic
// one, standing up or hanging, for 5 s each.
TEST_F(SoftSegmentTest, SweepOfSpringsDampersMassesAndLimits) {
  const float springs[] = {0, 5, 40, 100, 100000, 1000000};
  const float dampers[] = {0, 100, 10000};
  const float masses[] = {0.5f, 5, 60};
  const Limits limits[] = {Limits::Narrow, Limits::Wide, Limits::Locked, Limits::Free};
  int row = 0;
  for (float spring : springs)
    for (float damper : dampers)
      for (float mass : masses) {
        for (int l = 0; l < 4; ++l) {
          // Every limit meets every trunk and both poses across the rows.
          const SegmentCase c{spring,
                              damper,
                              mass,
                              limits[l],
                              static_cast<Trunk>((row + l) % 3),
                              row % 2 ? Pose::Hanging : Pose::Inverted,
                              row % 4 < 2 ? kMaxDriveForce : 1e6f};
          SCOPED_TRACE(testing::Message() << c);
          ExpectSound(c, Run(c));
          if (HasFatalFailure()) return;
        }
        ++row;
      }
}

// The fighter's upper body on its walking, turning 60 kg trunk: chest (spring 100, 5 kg),
// head (40, 5 kg), and two arms of upper arm (3, 1 kg), forearm (5, 1 kg) and hand (100, 2 kg),
// no damper, unbounded force, 50 rad/s allowed on the arms. Every 1.5 s a strike stiffens the
// arm drives to 100000 towards a pose for 0.5 s, once beyond the forearm's limits, then lets
// them sag again. The chain stays together and within its limits, and the strike gets there.
TEST_F(SoftSegmentTest, StrikesStiffenSaggingArmsOnAWalkingTrunk) {
  struct Part {
    const char* name;
    int parent;
    Vector3 position, size, center;
    float mass, spring, lowX, highX, limitY, limitZ;
    Vector3 axis;
  };
  const Part parts[] = {
      {"body", -1, {0, 1, 0}, {0.4f, 0.5f, 0.25f}, {0, 0, 0}, 60, 0, 0, 0, 0, 0, {1, 0, 0}},
      {"chest", 0, {0, 1.25f, 0}, {0.54f, 0.36f, 0.32f}, {0, 0.18f, 0}, 5, 100, -30, 30, 30, 25, {1, 0, 0}},
      {"head", 1, {0, 1.61f, 0}, {0.25f, 0.3f, 0.25f}, {0, 0.15f, 0}, 5, 40, -130, 90, 100, 90, {1, 0, 0}},
      {"leftArm", 1, {-0.3f, 1.55f, 0}, {0.1f, 0.3f, 0.1f}, {0, -0.15f, 0}, 1, 3, -40, 120, 150, 110, {0, 0, 1}},
      {"leftForeArm", 3, {-0.3f, 1.25f, 0}, {0.1f, 0.3f, 0.1f}, {0, -0.15f, 0}, 1, 5, -60, 100, 120, 10, {1, 0, 0}},
      {"lefthand", 4, {-0.3f, 0.95f, 0}, {0.1f, 0.2f, 0.1f}, {0, -0.1f, 0}, 2, 100, -60, 60, 60, 60, {1, 0, 0}},
      {"rightArm", 1, {0.3f, 1.55f, 0}, {0.1f, 0.3f, 0.1f}, {0, -0.15f, 0}, 1, 3, -40, 120, 150, 110, {0, 0, -1}},
      {"rightForeArm", 6, {0.3f, 1.25f, 0}, {0.1f, 0.3f, 0.1f}, {0, -0.15f, 0}, 1, 5, -60, 100, 120, 10, {1, 0, 0}},
      {"righthand", 7, {0.3f, 0.95f, 0}, {0.1f, 0.2f, 0.1f}, {0, -0.1f, 0}, 2, 100, -60, 60, 60, 60, {1, 0, 0}},
  };
  constexpr int kCount = sizeof(parts) / sizeof(parts[0]);
  constexpr int kFirstArm = 3;
  Rigidbody* bodies[kCount] = {};
  ConfigurableJoint* joints[kCount] = {};
  for (int i = 0; i < kCount; ++i) {
    const Part& p = parts[i];
    GameObject* go = NewGameObject(p.name, p.parent >= 0 ? bodies[p.parent]->transform() : nullptr);
    go->transform()->SetPosition(p.position);
    auto* box = go->AddComponent<BoxCollider>();
    box->size = p.size;
    box->center = p.center;
    Rigidbody* rb = go->AddComponent<Rigidbody>();
    rb->mass = p.mass;
    bodies[i] = rb;
    if (p.parent < 0) {
      rb->useGravity = false;  // the legs and the balance carry it
      continue;
    }
    if (i >= kFirstArm) {
      rb->maxAngularVelocity = 50;
      rb->solverIterations = 12;
      rb->solverVelocityIterations = 4;
    }
    auto* j = go->AddComponent<ConfigurableJoint>();
    j->connectedBody = bodies[p.parent];
    j->axis = p.axis;
    LockLinear(j);
    j->angularXMotion = j->angularYMotion = j->angularZMotion = ConfigurableJointMotion::Limited;
    j->lowAngularXLimit.limit = p.lowX;
    j->highAngularXLimit.limit = p.highX;
    j->angularYLimit.limit = p.limitY;
    j->angularZLimit.limit = p.limitZ;
    j->angularXDrive = j->angularYZDrive = JointDrive{p.spring, 0, kMaxDriveForce};
    j->targetRotation = Quaternion(0, 0, 0, 0);
    joints[i] = j;
  }
  // Strike poses in each joint's own frame: inside every arm joint's limits, and one that asks
  // the forearms for 40 degrees about Z where they allow 10.
  const Quaternion inside = Math::Euler(0, 35, 5), beyond = Math::Euler(30, 0, 40);
  Rigidbody* trunk = bodies[0];
  int step = 0;
  bool striking = false;
  Quaternion pose = inside;
  OnEachStep([&] {
    const float turn = (step / 60) % 2 ? -1.5f : 1.5f;
    trunk->SetVelocity(trunk->transform()->forward() * 2.f);
    trunk->SetAngularVelocity({0, turn, 0});
    striking = step % 75 >= 40;
    pose = (step / 75) % 2 ? beyond : inside;
    for (int i = kFirstArm; i < kCount; ++i) {
      const float spring = striking ? 100000.f : parts[i].spring;
      joints[i]->angularXDrive = joints[i]->angularYZDrive = JointDrive{spring, 0, kMaxDriveForce};
      joints[i]->targetRotation = striking ? pose : Quaternion(0, 0, 0, 0);
    }
    ++step;
  });

  Steps(1);
  bodies[1]->SetAngularVelocity({0.3f, 0, 0.5f});
  float worstGap = 0, worstSpeed = 0, worstExcess = 0, worstStrikeMiss = 0;
  int strikesChecked = 0;
  for (int s = 0; s < 300; ++s) {
    Steps(1);
    for (int i = 1; i < kCount; ++i) {
      Rigidbody* rb = bodies[i];
      ASSERT_TRUE(Finite(rb->transform()->position()) && Finite(rb->transform()->rotation()) &&
                  Finite(rb->angularVelocity()) && Finite(rb->velocity()))
          << parts[i].name << " at step " << s;
      const Vector3 a = rb->transform()->TransformPoint(joints[i]->anchor);
      const Vector3 b = bodies[parts[i].parent]->transform()->TransformPoint(joints[i]->connectedAnchor);
      worstGap = std::max(worstGap, Math::Distance(a, b));
      worstSpeed = std::max(worstSpeed, glm::length(rb->angularVelocity()) / rb->maxAngularVelocity);
      worstExcess = std::max(worstExcess, LimitExcess(*joints[i], joints[i]->currentJointRotation()));
    }
    // At the end of a strike inside the limits every arm segment holds the pose: its joint
    // rotation is the inverse of the target.
    if (striking && step % 75 == 74 && pose == inside) {
      ++strikesChecked;
      for (int i = kFirstArm; i < kCount; ++i)
        worstStrikeMiss =
            std::max(worstStrikeMiss, Math::Angle(joints[i]->currentJointRotation(), Math::Inverse(inside)));
    }
  }
  EXPECT_LT(worstGap, 0.03f);
  EXPECT_LE(worstSpeed, 1.01f);
  EXPECT_LE(worstExcess, 1.5f);
  EXPECT_GE(strikesChecked, 2);
  EXPECT_LT(worstStrikeMiss, 5.f);
}

// A drive aimed past the twist limit holds the pose the limit allows; a change of the limit or
// the motion alone (the target staying) takes the segment to the pose now allowed.
TEST_F(JointTest, DriveBeyondLimitFollowsChangedLimitWithSameTarget) {
  struct Case {
    const char* what;
    std::function<void(ConfigurableJoint&)> change;
    float expectTwist;  // degrees
  };
  const Case cases[] = {
      {"wider", [](ConfigurableJoint& j) { j.highAngularXLimit.limit = 60; }, 60},
      {"narrower", [](ConfigurableJoint& j) { j.highAngularXLimit.limit = 15; }, 15},
      {"free", [](ConfigurableJoint& j) { j.angularXMotion = ConfigurableJointMotion::Free; }, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshScene();
    Rigidbody* arm = Box("Arm", {0, 2, 0}, {0.3f, 0.3f, 0.3f}, 1);
    arm->useGravity = false;
    auto* j = arm->gameObject()->AddComponent<ConfigurableJoint>();
    LockLinear(j);
    j->angularXMotion = ConfigurableJointMotion::Limited;
    j->angularYMotion = j->angularZMotion = ConfigurableJointMotion::Locked;
    j->lowAngularXLimit.limit = -10;
    j->highAngularXLimit.limit = 30;
    StiffDrive(j, 2000, 50);
    j->targetRotation = Math::AngleAxis(-80, Vector3(1, 0, 0));  // the drive aims at its inverse
    Steps(75);
    EXPECT_NEAR(TwistDegrees(j->currentJointRotation()), 30, 3);
    c.change(*j);
    Steps(75);
    EXPECT_NEAR(TwistDegrees(j->currentJointRotation()), c.expectTwist, 3);
  }
}

}  // namespace

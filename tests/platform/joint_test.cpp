#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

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

}  // namespace

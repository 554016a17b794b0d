/*
 * Measures the force and torque that keep a fighter upright, on a root wired to a single free
 * trunk instead of a whole rig. A test builds the pair, tilts the trunk at rest, triggers the
 * balance directly or through a BalanceManager, and reads the effect from the trunk's velocities
 * after one more step. The tilt must come before the trigger, because tilting runs a step itself
 * and clears the velocities. Trunk and root are separate objects, so a loop removes both before it
 * builds the next case.
 */
#include <cmath>

#include "combat/jumping_control_single.h"
#include "fighter/balance_control_single.h"
#include "fighter/balance_manager.h"
#include "fighter/character_controller.h"
#include "fighter_fixture.h"

namespace {

class BalanceTest : public FighterTest {
 protected:
  GameObject* root = nullptr;
  Rigidbody* trunk = nullptr;
  BalanceControlSingle* balance = nullptr;

  void Build(bool player, AnimationCurve curve = AnimationCurve::Constant(0, 1, 0)) {
    BuildScope scope;
    trunk = FreeBody("body", Vector3(0, 5, 0), 60);
    root = Make("Fighter");
    root->tag = "Player";
    balance = root->AddComponent<BalanceControlSingle>();
    balance->game = trunk->gameObject();
    balance->ifPlayer = player;
    balance->uprightTorqueFunction = std::move(curve);
    root->AddComponent<JumpingControlSingle>()->game = trunk->gameObject();
  }
  // Starts everything, then puts the trunk at rest with the given tilt about world Z.
  void Tilt(float degrees) { Tilt(Math::AngleAxis(degrees, Vector3(0, 0, 1))); }
  // The step lets the components start. Motion it caused is cleared afterwards, or it would be
  // added to the force measured next.
  void Tilt(const Quaternion& rotation) {
    Steps(1);
    trunk->SetVelocity(Vector3(0));
    trunk->SetAngularVelocity(Vector3(0));
    trunk->transform()->SetRotation(rotation);
  }
  // The upward force the trunk got in the next step.
  float PushAfterStep() {
    // From rest, one step gives v = F * dt / m, which is solved for F here.
    Steps(1);
    return trunk->velocity().y * trunk->mass / Time::fixedDeltaTime;
  }
  void Remove() {
    Destroy(root);
    Destroy(trunk->gameObject());
    Steps(1);
  }
  // Rotations whose measured tilt lies as close to `degrees` as single precision allows: the
  // largest tilt not above it and the smallest above it. (No rotation measures exactly 20.0.)
  // Measured on a built trunk, the way the balance measures it.
  std::pair<Quaternion, Quaternion> AroundTilt(float degrees) {
    Quaternion atMost = Math::Identity(), above = Math::Identity();
    float best = -1, next = 1000;
    // Steps through neighbouring floats. Near 20 and 30 they lie about 0.000002 apart, so the
    // window of 0.002 holds about a thousand candidates. If a side finds none, best or next keeps
    // its out-of-range start value and the checks below fail.
    for (float a = degrees - 0.001f; a < degrees + 0.001f; a = std::nextafter(a, 90.f)) {
      const Quaternion q = Math::AngleAxis(a, Vector3(0, 0, 1));
      trunk->transform()->SetRotation(q);
      const float tilt = balance->TrunkTilt();
      if (tilt <= degrees && tilt > best) best = tilt, atMost = q;
      if (tilt > degrees && tilt < next) next = tilt, above = q;
    }
    EXPECT_GT(best, degrees - 1e-4f);
    EXPECT_LT(next, degrees + 1e-4f);
    return {atMost, above};
  }
};

// The push is a fixed amount once the tilt exceeds the limit, not proportional to it: a player
// gets 1250 just past 20 degrees and at 25, a computer fighter 1200 just past 30 and at 31. At the
// limit itself there is none.
TEST_F(BalanceTest, LeanPushNeedsMoreThanTheThreshold) {
  struct Case {
    bool player;
    Quaternion tilt;
    float push;
  };
  const auto about = [](float degrees) { return Math::AngleAxis(degrees, Vector3(0, 0, 1)); };
  Build(true);
  const auto [at20, past20] = AroundTilt(20);
  const auto [at30, past30] = AroundTilt(30);
  Remove();
  for (const Case& c : {Case{true, at20, 0}, Case{true, past20, 1250}, Case{true, about(25), 1250},
                        Case{false, about(25), 0}, Case{false, at30, 0}, Case{false, past30, 1200},
                        Case{false, about(31), 1200}}) {
    Build(c.player);
    Tilt(c.tilt);
    SCOPED_TRACE(testing::Message() << (c.player ? "player" : "computer") << " at " << balance->TrunkTilt());
    balance->IfBalance();
    EXPECT_NEAR(PushAfterStep(), c.push, 1.0f);
    Remove();
  }
}

TEST_F(BalanceTest, TorqueFollowsTheCurveAndVanishesWhenUpright) {
  // The factor differs along the curve so that the value used shows in the torque.
  const AnimationCurve curve = AnimationCurve::Linear(0, 1e-7f, 1, 3e-7f);
  for (float tilt : {0.f, 10.f, 90.f, 180.f}) {
    SCOPED_TRACE(testing::Message() << "tilt " << tilt);
    Build(true, curve);
    Tilt(tilt);
    balance->TorqueBalance();
    Steps(1);
    const Vector3 w = trunk->angularVelocity();
    const float torque = Math::Magnitude(w) * trunk->inertiaTensor().x / Time::fixedDeltaTime;
    // At 90 degrees the curve gives 2e-7, so the torque is sin(45 degrees) * 1e9 * 2e-7, about
    // 141; at 180 it is 300. At 0 nothing remains, which is why the tolerance has a small absolute
    // part.
    const float expected = std::sin(tilt * 0.5f * Math::kDeg2Rad) * 1e9f * curve.Evaluate(tilt / 180.f);
    EXPECT_NEAR(torque, expected, expected * 0.01f + 1e-6f);
    if (tilt == 0) {
      EXPECT_EQ(w, Vector3(0));
    }
    if (tilt == 10) {
      EXPECT_LT(w.z, 0);  // back towards the vertical
    }
    Remove();
  }
}

TEST_F(BalanceTest, ManagerSkipsFightersWithBalanceOff) {
  Build(true, AnimationCurve::Constant(0, 1, 1e-7f));
  NewGameObject("BalanceManager")->AddComponent<BalanceManager>();
  Tilt(40);
  // Switched off after Tilt, whose own step may already have run the manager; with the velocities
  // cleared, the next step is the one measured.
  balance->ifBalance = false;
  Steps(1);
  EXPECT_EQ(trunk->angularVelocity(), Vector3(0));
  EXPECT_EQ(trunk->velocity(), Vector3(0));

  balance->ifBalance = true;
  Steps(1);
  EXPECT_LT(trunk->angularVelocity().z, 0);
  EXPECT_GT(trunk->velocity().y, 0);  // the lean push of a tilted player
}

TEST_F(BalanceTest, ManagerOnlyBalancesRootsTaggedPlayer) {
  Build(true, AnimationCurve::Constant(0, 1, 1e-7f));
  root->tag = "Untagged";
  NewGameObject("BalanceManager")->AddComponent<BalanceManager>();
  Tilt(40);
  Steps(1);
  EXPECT_EQ(trunk->angularVelocity(), Vector3(0));
}

TEST_F(BalanceTest, TuningBroadcastChangesNoFighter) {
  Build(false);
  auto* tuning = NewGameObject("CharacterController")->AddComponent<CharacterController>();
  // Both values differ from the fighter's own, for instance 1 against 13000, so a broadcast that
  // reached the fighter would show.
  tuning->moveSpeed = 9;
  tuning->forceJumping = 1;
  auto* jumping = root->GetComponent<JumpingControlSingle>();
  Seconds(3.2);
  EXPECT_EQ(jumping->forceJumping, 13000);
  EXPECT_EQ(balance->forceBalance, 2000);
  EXPECT_TRUE(Debug::Lines().empty());
}

}  // namespace

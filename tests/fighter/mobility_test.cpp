/*
 * Puts a two-legged walker on a ground box and checks how its locomotion control steps, turns,
 * swings the legs, counts footsteps and obeys its switches. Some tests call the control directly
 * and read the result at once; they set Time::deltaTime themselves where the expected distance or
 * phase depends on it. The joystick and volume tests instead change an input or a position and
 * then run frames, so that the components react on their own. Both fixtures share one walker, and
 * the joystick fixture adds a stick and a pack to it.
 */
#include <cmath>

#include "fighter/mobility_control_single.h"
#include "fighter/my_joystick_pack.h"
#include "fighter/set_mobility_control.h"
#include "fighter/trigger_set_move.h"
#include "fighter_fixture.h"
#include "platform/input/joystick.h"

namespace {

using Move = MobilityControlSingle::IMoveStatus;

class MobilityTest : public FighterTest {
 protected:
  Walker w;

  // The base set-up comes first because it creates the engine and the scene that the ground and
  // the walker are built in.
  void SetUp() override {
    FighterTest::SetUp();
    Ground();
    w = MakeWalker();
    Seconds(0.2);  // feet on the ground
    // One foot is enough here. Without a contact the footstep counts below would say nothing about
    // the rate limit.
    ASSERT_TRUE(w.leftFoot->ifCollision || w.rightFoot->ifCollision);
  }
  int Footsteps() const { return static_cast<int>(Telemetry::Counter("Fighter", "footsteps")); }
  // Counts plays by clip name, "step" being the name MakeWalker gives its clip. This checks the
  // sound itself, apart from the telemetry counter.
  int SoundsPlayed() const {
    int n = 0;
    for (const PlayRecord& r : AudioSystem::Played()) n += r.clip == "step";
    return n;
  }
};

TEST_F(MobilityTest, StopStandsStillStraightensTheLegsAndAdvancesThePhase) {
  // Targets other than zero, so the zeros expected below can only come from the call.
  w.left->spring.targetPosition = 12;
  w.right->spring.targetPosition = -12;
  const Vector3 before = w.trunk->transform()->position();
  const float timer = w.mobility->timer;
  Time::deltaTime = 0.02f;
  w.mobility->ForwardMove(Move::stop);
  EXPECT_EQ(w.trunk->transform()->position(), before);
  EXPECT_EQ(w.left->spring.targetPosition, 0);
  EXPECT_EQ(w.right->spring.targetPosition, 0);
  EXPECT_EQ(w.left->spring.spring, 3000);  // spring and damper written back unchanged
  // The phase runs on at 10 rad/s even when standing: 0.02 s adds 0.2.
  EXPECT_FLOAT_EQ(w.mobility->timer, timer + 0.02f * 10);
  EXPECT_TRUE(w.mobility->ifSound);
  EXPECT_EQ(Footsteps(), 0);
}

TEST_F(MobilityTest, ForwardAndRetreatMoveBySpeedSquaredAlongTheFacing) {
  // A quarter turn separates the facing from world +Z, so a move along a fixed world axis would
  // fail.
  w.trunk->transform()->SetRotation(Math::Euler(0, 90, 0));  // facing +X
  Time::deltaTime = 0.02f;
  const Vector3 start = w.trunk->transform()->position();
  w.mobility->ForwardMove(Move::forward);
  // 2.25 m/s for 0.02 s gives 0.045 m. Plain speed would give 0.03 m, far outside the tolerance.
  const float step = 1.5f * 1.5f * 0.02f;
  EXPECT_NEAR(glm::distance(w.trunk->transform()->position(), start + Vector3(step, 0, 0)), 0, 1e-5);
  w.mobility->ForwardMove(Move::retreat);
  EXPECT_NEAR(glm::distance(w.trunk->transform()->position(), start), 0, 1e-5);
}

TEST_F(MobilityTest, FootstepsAreRateLimitedAndNeedAFootDown) {
  w.mobility->rangeJoint = 0;  // keep the feet on the ground while stepping
  w.mobility->ForwardMove(Move::forward);
  // Still inside the 0.3 s limit, so the next call must add neither a count nor a sound.
  Seconds(0.1);
  w.mobility->ForwardMove(Move::forward);
  EXPECT_EQ(Footsteps(), 1);
  EXPECT_EQ(SoundsPlayed(), 1);
  Seconds(0.26);  // more than 0.3 s after the first
  w.mobility->ForwardMove(Move::forward);
  EXPECT_EQ(Footsteps(), 2);
  EXPECT_EQ(SoundsPlayed(), 2);

  // Lifted clear of the ground: it still walks, silently.
  w.trunk->transform()->SetPosition(Vector3(0, 3, 0));
  // Time for the contact sensors to notice that the ground is gone.
  Seconds(0.5);
  ASSERT_FALSE(w.leftFoot->ifCollision || w.rightFoot->ifCollision);
  const Vector3 before = w.trunk->transform()->position();
  for (int i = 0; i < 30; ++i) {
    w.mobility->ForwardMove(Move::forward);
    Steps(1);
  }
  // At 2.25 m/s half a metre takes about 0.22 s, so the bound proves walking without pinning the
  // exact distance.
  EXPECT_GT(glm::distance(w.trunk->transform()->position(), before), 0.5f);
  EXPECT_EQ(Footsteps(), 2);
  EXPECT_EQ(SoundsPlayed(), 2);
}

TEST_F(MobilityTest, LegTargetsSwingInOppositePhase) {
  Time::deltaTime = 0.02f;
  // From phase 0, 32 calls of 0.2 rad reach 6.4, just past a full turn of 6.28. The cosine changes
  // sign at about 1.57 and 4.71, hence the two changes expected.
  w.mobility->timer = 0;
  float lastLeft = 0;
  int signChanges = 0;
  for (int i = 0; i < 32; ++i) {  // 0.64 s: one full cycle at 10 rad/s
    w.mobility->AnimatorMove(true);
    const float l = w.left->spring.targetPosition, r = w.right->spring.targetPosition;
    EXPECT_EQ(l + r, 0);
    EXPECT_NEAR(l, 30 * std::cos(w.mobility->timer), 1e-4);
    // The first sample has no predecessor: compared with the initial 0 it would count as a third
    // change.
    if (i > 0 && (l > 0) != (lastLeft > 0)) ++signChanges;
    lastLeft = l;
  }
  EXPECT_EQ(signChanges, 2);
}

TEST_F(MobilityTest, WalkingSwitchedOffNeitherMovesNorSwings) {
  w.mobility->OnIfMobility(false);
  const Vector3 before = w.trunk->transform()->position();
  const float timer = w.mobility->timer;
  w.mobility->ForwardMove(Move::forward);
  w.mobility->LeftRightRotate(true);
  EXPECT_EQ(w.trunk->transform()->position(), before);
  EXPECT_EQ(w.trunk->transform()->rotation(), Math::Identity());
  EXPECT_EQ(w.mobility->timer, timer);
  EXPECT_EQ(Footsteps(), 0);
}

TEST_F(MobilityTest, TheBusSwitchesWalkingUntilTheControlIsGone) {
  EventCenter::Broadcast(EventTypes::IfControlMove, false);
  EXPECT_FALSE(w.mobility->ifMove);
  EventCenter::Broadcast(EventTypes::IfControlMove, true);
  EXPECT_TRUE(w.mobility->ifMove);
  Destroy(w.root);
  // The listener count is read after a frame, once the destruction has taken effect. A listener
  // left behind would be called for a control that is gone.
  Steps(1);
  EXPECT_EQ(EventCenter::ListenerCount(EventTypes::IfControlMove), 0u);
}

TEST_F(MobilityTest, LeftRightRotateTurnsAboutTheTrunksVertical) {
  w.mobility->rotateSpeed = 4;
  // Each call turns by rotateSpeed degrees with no time factor: +4 here, then two calls of -4 end
  // at -4.
  w.mobility->LeftRightRotate(false);
  EXPECT_NEAR(Math::Angle(w.trunk->transform()->rotation(), Math::Euler(0, 4, 0)), 0, 1e-3);
  w.mobility->LeftRightRotate(true);
  w.mobility->LeftRightRotate(true);
  EXPECT_NEAR(Math::Angle(w.trunk->transform()->rotation(), Math::Euler(0, -4, 0)), 0, 1e-3);
}

TEST_F(MobilityTest, SpeedSettingReachesTheControl) {
  auto* set = w.root->AddComponent<SetMobilityControl>();
  set->InitializeMobility();  // no control set: nothing happens
  EXPECT_EQ(w.mobility->moveSpeed, 1.5f);
  set->mobilitySingle = w.mobility;
  // The component starts at 1.6, so adding 1.5 gives the 3.1 expected. The control changes only
  // when InitializeMobility is called.
  set->moveSpeed += 1.5f;
  set->InitializeMobility();
  EXPECT_EQ(w.mobility->moveSpeed, 3.1f);
}

class JoystickPackTest : public MobilityTest {
 protected:
  Joystick* stick = nullptr;
  MyJoystickPack* pack = nullptr;
  void SetUp() override {
    MobilityTest::SetUp();
    stick = NewGameObject("Joystick")->AddComponent<Joystick>();
    pack = w.root->AddComponent<MyJoystickPack>();
    pack->joystick = stick;
    pack->mobilitySingle = w.mobility;
    pack->ifJoystick = true;
  }
};

TEST_F(JoystickPackTest, TurnsTowardsTheStickAndWalks) {
  stick->SetSimulated(1, 0);  // stick right: world +X
  const Vector3 start = w.trunk->transform()->position();
  Seconds(1);
  const Vector3 facing = w.trunk->transform()->forward();
  // The walker starts facing +Z. A forward x above 0.9 means it has come within about 26 degrees
  // of the stick's direction.
  EXPECT_GT(facing.x, 0.9f);
  EXPECT_GT(w.trunk->transform()->position().x - start.x, 0.5f);
  EXPECT_GE(Footsteps(), 1);
}

TEST_F(JoystickPackTest, ReleasedStickStraightensTheLegsAndKeepsTheFacing) {
  // A diagonal of length 1, so the stick is fully deflected while the facing is on neither axis.
  stick->SetSimulated(0.6f, 0.8f);
  Seconds(0.3);
  const Quaternion facing = w.trunk->transform()->rotation();
  const Vector3 at = w.trunk->transform()->position();
  stick->SetSimulated(0, 0);
  Steps(1);
  EXPECT_EQ(w.left->spring.targetPosition, 0);
  EXPECT_EQ(w.right->spring.targetPosition, 0);
  EXPECT_LT(Math::Angle(w.trunk->transform()->rotation(), facing), 0.01f);
  EXPECT_LT(glm::distance(w.trunk->transform()->position(), at), 1e-3f);
}

TEST_F(JoystickPackTest, TurnsEvenWhileWalkingIsOffAndObeysTheBus) {
  w.mobility->ifMove = false;
  stick->SetSimulated(-1, 0);
  const Vector3 at = w.trunk->transform()->position();
  Seconds(1);
  EXPECT_LT(w.trunk->transform()->forward().x, -0.9f);
  EXPECT_LT(glm::distance(w.trunk->transform()->position(), at), 1e-3f);

  EventCenter::Broadcast(EventTypes::IfJoystickPack, false);
  stick->SetSimulated(1, 0);
  Seconds(0.5);
  // The stick now points right, yet the facing stays left: the pack has stopped reading it.
  EXPECT_LT(w.trunk->transform()->forward().x, -0.9f);
}

TEST_F(MobilityTest, MoveVolumeTracksTheFightersWhoseTrunkIsInside) {
  w.trunk->tag = "PlayerBody";
  // The box spans x from 4 to 6, so the walker at x = 0 starts outside it.
  GameObject* zone = Make("SlowZone", Vector3(5, 1, 0));
  auto* box = zone->AddComponent<BoxCollider>();
  box->size = Vector3(2, 2, 2);
  box->isTrigger = true;
  auto* volume = zone->AddComponent<TriggerSetMove>();
  Steps(1);
  EXPECT_TRUE(volume->games.empty());
  w.trunk->transform()->SetPosition(Vector3(5, 1, 0));
  Steps(2);
  ASSERT_EQ(volume->games.size(), 1u);
  // The trunk's collider enters, but the list holds the fighter's root.
  EXPECT_EQ(volume->games[0].Get(), w.root);
  w.trunk->transform()->SetPosition(Vector3(0, 1, 0));
  Steps(2);
  EXPECT_TRUE(volume->games.empty());
}

}  // namespace

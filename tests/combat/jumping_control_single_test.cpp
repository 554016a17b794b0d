/*
 * Drives a jump component in a small hand-built scene and reads each push from the speed it gives
 * the trunk. Build lays the ground, two feet with collision sensors, a trunk hanging clear of them
 * and a root that carries the component. A test lets the feet settle, calls Jumping and then steps
 * physics once. The speed gained in that step is compared with what the force should give a body
 * of the trunk's mass.
 */
#include "combat/jumping_control_single.h"
#include "fighter/fighter_fixture.h"

namespace {

class JumpingTest : public FighterTest {
 protected:
  Rigidbody* trunk = nullptr;
  JumpingControlSingle* jumping = nullptr;
  std::vector<Rigidbody*> feet;

  // Two feet resting on a ground with the given tag, and a trunk floating well clear of
  // everything so that a push shows undisturbed in its velocity.
  void Build(const std::string& groundTag) {
    BuildScope scope;
    Ground(groundTag);
    for (float x : {-0.3f, 0.3f}) {
      GameObject* foot = Make(x < 0 ? "leftLeg" : "rightLeg", Vector3(x, 0.1f, 0));
      auto* rb = foot->AddComponent<Rigidbody>();
      rb->mass = 5;
      foot->AddComponent<BoxCollider>()->size = Vector3(0.2f);
      foot->AddComponent<IfCollision>();
      feet.push_back(rb);
    }
    trunk = FreeBody("body", Vector3(0, 10, 0), 60);
    GameObject* root = Make("Fighter");
    root->tag = "Player";
    jumping = root->AddComponent<JumpingControlSingle>();
    // The component sits on the root but pushes the body in its game field, so the trunk has to be
    // handed over here.
    jumping->game = trunk->gameObject();
    for (Rigidbody* f : feet) jumping->ifCollisions.emplace_back(f->GetComponent<IfCollision>());
  }
  // Call this after Jumping, not before. The push is still pending when the speed is zeroed, and
  // the single step then applies it alone.
  Vector3 VelocityAfterStep() {
    trunk->SetVelocity(Vector3(0));
    Steps(1);
    return trunk->velocity();
  }
  // Speed gained from a force held for one physics step. With a 0.02 s step and the 60 trunk,
  // 13000 gives 13000 * 0.02 / 60, about 4.33.
  float PushOf(float force) const { return force * Time::fixedDeltaTime / trunk->mass; }
};

TEST_F(JumpingTest, FloorJumpPushesOnceWhateverTheFeetTouch) {
  struct Case {
    const char* tag;
    bool pushes;
  };
  // The lower-case "floor" shows that the tag comparison respects case.
  for (const Case& c : {Case{"Floor", true}, Case{"Prop", false}, Case{"floor", false}}) {
    SCOPED_TRACE(c.tag);
    Build(c.tag);
    Seconds(0.3);  // the feet settle and both sensors hold the ground
    ASSERT_TRUE(feet[0]->GetComponent<IfCollision>()->ifCollision);
    ASSERT_TRUE(feet[1]->GetComponent<IfCollision>()->ifCollision);
    jumping->Jumping();
    EXPECT_NEAR(VelocityAfterStep().y, c.pushes ? PushOf(13000) : 0, 1e-3);  // one push, not one per foot
    EXPECT_EQ(Telemetry::Counter("Fighter", "jumps"), c.pushes ? 1 : 0);
    SceneManager::LoadSceneNow("FighterTestScene");
    // Build appends to this list, so feet of the scene just replaced would stay in front and be
    // read by the next case.
    feet.clear();
    Telemetry::Clear();
  }
}

TEST_F(JumpingTest, NoFloorJumpInTheAirButTheRecoveryPushStillWorks) {
  Build("Floor");
  Seconds(0.3);
  for (Rigidbody* f : feet) {
    // Without gravity the lifted feet stay up, so the sensors can't regain the ground before the
    // jump.
    f->useGravity = false;
    f->transform()->SetPosition(f->transform()->position() + Vector3(0, 3, 0));
  }
  Steps(2);
  ASSERT_FALSE(feet[0]->GetComponent<IfCollision>()->ifCollision);
  jumping->Jumping();
  EXPECT_EQ(VelocityAfterStep().y, 0);
  // The overload that takes a force asks for no floor contact, unlike the plain call above.
  jumping->Jumping(1250);
  EXPECT_NEAR(VelocityAfterStep().y, PushOf(1250), 1e-4);
}

TEST_F(JumpingTest, SwitchedOffJumpingPushesNeverAgain) {
  Build("Floor");
  Seconds(0.3);
  jumping->ifJumping = false;
  jumping->Jumping();
  jumping->Jumping(1200);
  EXPECT_EQ(VelocityAfterStep(), Vector3(0));
}

TEST_F(JumpingTest, AxisChoiceSendsOtherValuesAlongX) {
  Build("Floor");
  Seconds(0.3);
  struct Case {
    int axis;
    Vector3 direction;
  };
  // 2 selects y and 3 selects z. The values 0, 1 and -4 end up on x, so a bad setting still
  // pushes.
  for (const Case& c : {Case{0, {1, 0, 0}}, Case{1, {1, 0, 0}}, Case{2, {0, 1, 0}}, Case{3, {0, 0, 1}},
                        Case{-4, {1, 0, 0}}}) {
    SCOPED_TRACE(c.axis);
    jumping->ifJumpingXYZ = c.axis;
    jumping->Jumping(600);
    const Vector3 v = VelocityAfterStep();
    // Comparing whole vectors also catches a push that leaks onto a second axis.
    EXPECT_NEAR(glm::distance(v, c.direction * PushOf(600)), 0, 1e-4);
  }
}

TEST_F(JumpingTest, MissingTrunkOrSensorsDoNothing) {
  Build("Floor");
  Seconds(0.3);
  jumping->ifCollisions = {Ref<IfCollision>(), feet[1]->GetComponent<IfCollision>()};
  jumping->Jumping();  // the empty entry is skipped, the right foot jumps
  EXPECT_NEAR(VelocityAfterStep().y, PushOf(13000), 1e-3);
  jumping->ifCollisions.clear();
  jumping->Jumping();
  jumping->game = nullptr;
  jumping->Jumping(1000);
  EXPECT_EQ(VelocityAfterStep(), Vector3(0));
  // The one counted jump is the right foot's. The calls with no sensors and with no trunk add
  // nothing.
  EXPECT_EQ(Telemetry::Counter("Fighter", "jumps"), 1);
}

}  // namespace

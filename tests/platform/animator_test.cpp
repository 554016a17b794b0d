#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/anim/animation_clip.h"
#include "platform/anim/animator.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/scene.h"

namespace {

constexpr double kDt = 1.0 / 60;

float AngleFromIdentity(const Transform* t) { return Math::Angle(t->localRotation(), Math::Identity()); }

int LinesContaining(const std::string& text) {
  const auto& lines = Debug::Lines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// A rig with an arm: the strike swings the forearm 90 degrees about Z over half a second and
// lifts the upper arm; idle holds both at rest.
std::shared_ptr<AnimatorController> ArmController() {
  auto idle = std::make_shared<AnimationClip>("armIdle", 1.f, true);
  idle->AddRotationKey("upperArmL/forearmL", 0, Math::Identity());
  idle->AddPositionKey("upperArmL", 0, Vector3(0));
  auto strike = std::make_shared<AnimationClip>("armStrike", 0.5f, false);
  strike->AddEulerKey("upperArmL/forearmL", 0, Vector3(0));
  strike->AddEulerKey("upperArmL/forearmL", 0.5f, Vector3(0, 0, 90));
  strike->AddPositionKey("upperArmL", 0, Vector3(0));
  strike->AddPositionKey("upperArmL", 0.5f, Vector3(0, 1, 0));
  auto c = std::make_shared<AnimatorController>();
  static int made = 0;  // names are logged once per process; a repeated run needs fresh ones
  c->name = "arm" + std::to_string(++made);
  c->AddState("idle", idle);
  c->AddState("right", strike);
  c->defaultState = "idle";
  c->AddTrigger("right", "right").AddTrigger("idle", "idle");
  return c;
}

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Init({true, 1, ""});
    SceneManager::Register("AnimatorTest", [](Scene&) {});
    ASSERT_TRUE(SceneManager::LoadSceneNow("AnimatorTest"));
    Debug::SetEcho(false);
    Debug::ClearLog();
    GameObject* rig = NewGameObject("Rig");
    GameObject* upper = NewGameObject("upperArmL", rig->transform());
    forearm = NewGameObject("forearmL", upper->transform())->transform();
    upperArm = upper->transform();
    animator = rig->AddComponent<Animator>();
    animator->controller = ArmController();
  }
  void TearDown() override {
    Engine::Shutdown();
    Debug::SetEcho(true);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Engine::Frame(kDt);
  }
  // Frames until the animator is in `state`, at most `limit`; returns how many ran.
  int FramesUntil(const std::string& state, int limit) {
    int n = 0;
    while (!animator->IsInState(state) && n < limit) {
      Engine::Frame(kDt);
      ++n;
    }
    return n;
  }

  Animator* animator = nullptr;
  Transform* upperArm = nullptr;
  Transform* forearm = nullptr;
};

TEST_F(AnimatorTest, TriggerPlaysClipThenReturnsToIdleWithCrossFade) {
  Frames(3);
  EXPECT_EQ(animator->currentStateName(), "idle");
  EXPECT_LT(AngleFromIdentity(forearm), 1e-3f);

  animator->SetTrigger("right");
  Frames(18);  // 0.3 s into the strike, past its 0.1 s fade-in
  ASSERT_EQ(animator->currentStateName(), "right");
  const float t = animator->stateTime();
  EXPECT_NEAR(t, 0.3f, 1e-4f);
  EXPECT_NEAR(AngleFromIdentity(forearm), 90 * t / 0.5f, 0.5f);
  EXPECT_NEAR(upperArm->localPosition().y, t / 0.5f, 1e-3f);

  // The strike lasts 0.5 s: 30 frames from the trigger, 12 still to go.
  EXPECT_NEAR(FramesUntil("idle", 100), 12, 1);
  // Idle fades in from the strike's last pose instead of snapping to rest.
  EXPECT_GT(AngleFromIdentity(forearm), 80.f);
  EXPECT_TRUE(animator->isInTransition());
  Frames(3);
  EXPECT_GT(AngleFromIdentity(forearm), 20.f);
  EXPECT_LT(AngleFromIdentity(forearm), 70.f);
  Frames(4);  // past the 0.1 s fade
  EXPECT_FALSE(animator->isInTransition());
  EXPECT_LT(AngleFromIdentity(forearm), 1e-3f);
  EXPECT_NEAR(upperArm->localPosition().y, 0, 1e-5f);
}

TEST_F(AnimatorTest, DisablingFreezesThePoseAndEnablingResumes) {
  Frames(1);
  animator->SetTrigger("right");
  Frames(15);
  const Quaternion frozen = forearm->localRotation();
  const float time = animator->stateTime();

  animator->SetEnabled(false);
  Frames(60);
  EXPECT_EQ(animator->currentStateName(), "right");
  EXPECT_EQ(forearm->localRotation(), frozen);
  EXPECT_EQ(animator->stateTime(), time);

  animator->SetEnabled(true);
  Frames(5);
  EXPECT_GT(AngleFromIdentity(forearm), Math::Angle(frozen, Math::Identity()));
  EXPECT_NEAR(FramesUntil("idle", 100), 10, 1);  // the 30 strike frames, not counting the pause
}

TEST_F(AnimatorTest, RestartOnEnableBeginsAgainFromTheDefaultState) {
  animator->restartOnEnable = true;
  Frames(1);
  animator->SetTrigger("right");
  Frames(10);
  animator->SetEnabled(false);
  animator->SetEnabled(true);
  Frames(1);
  EXPECT_EQ(animator->currentStateName(), "idle");
  EXPECT_NEAR(animator->stateTime(), kDt, 1e-5f);
}

TEST_F(AnimatorTest, UnknownNamesAreIgnoredAndLoggedOnce) {
  Frames(2);
  for (int i = 0; i < 3; ++i) animator->SetTrigger("kick");
  EXPECT_FALSE(animator->IsTriggerSet("kick"));
  EXPECT_FALSE(animator->Play("dance"));
  EXPECT_FALSE(animator->Play("dance"));
  Frames(2);
  EXPECT_EQ(animator->currentStateName(), "idle");
  EXPECT_EQ(LinesContaining("\"kick\""), 1);
  EXPECT_EQ(LinesContaining("\"dance\""), 1);
}

TEST_F(AnimatorTest, ResetTriggerCancelsAPendingTransition) {
  Frames(1);
  animator->SetTrigger("right");
  EXPECT_TRUE(animator->IsTriggerSet("right"));
  animator->ResetTrigger("right");
  Frames(3);
  EXPECT_EQ(animator->currentStateName(), "idle");
}

TEST_F(AnimatorTest, PlaySwitchesAtOnceWithoutFade) {
  Frames(1);
  ASSERT_TRUE(animator->Play("right", 0.5f));
  Frames(1);
  EXPECT_FALSE(animator->isInTransition());
  EXPECT_NEAR(AngleFromIdentity(forearm), 90 * (0.25f + float(kDt)) / 0.5f, 0.5f);
}

TEST_F(AnimatorTest, NonLoopingDefaultStateHoldsItsLastPose) {
  auto once = std::make_shared<AnimationClip>("propOnce", 0.2f, false);
  once->AddEulerKey("upperArmL", 0, Vector3(0));
  once->AddEulerKey("upperArmL", 0.2f, Vector3(0, 40, 0));
  animator->controller = AnimatorController::SingleClip(once);
  Frames(30);
  EXPECT_EQ(animator->currentStateName(), "propOnce");
  EXPECT_FALSE(animator->isInTransition());
  EXPECT_NEAR(AngleFromIdentity(upperArm), 40, 1e-2f);
}

TEST(AnimationClipTest, SamplesRotationAndPositionTracks) {
  Engine::Init({true, 1, ""});
  SceneManager::Register("ClipTest", [](Scene&) {});
  ASSERT_TRUE(SceneManager::LoadSceneNow("ClipTest"));
  Debug::SetEcho(false);
  Debug::ClearLog();
  GameObject* root = NewGameObject("root");
  Transform* child = NewGameObject("child", root->transform())->transform();
  child->SetLocalPosition(Vector3(5, 6, 7));

  static int runs = 0;  // missing paths are logged once per clip name and process
  AnimationClip clip("spin" + std::to_string(++runs), 2.f, false);
  clip.AddEulerKey("child", 0, Vector3(0, 0, 0));
  clip.AddEulerKey("child", 2, Vector3(0, 170, 0));
  clip.AddEulerKey("", 0, Vector3(0, 0, 10));
  clip.AddEulerKey("", 1, Vector3(0, 0, 350));  // -10: the short way through 0
  // Only y is keyed: x and z keep the child's own values.
  clip.SetPositionCurves("child", AnimationCurve{}, AnimationCurve::Linear(0, 0, 2, 4), AnimationCurve{});
  clip.AddEulerKey("missing/bone", 0, Vector3(0));

  struct Case {
    bool loop;
    float t;
    float childYaw;  // degrees from rest
    float rootRoll;
    float childY;
  };
  const Case cases[] = {
      {false, 1.0f, 85, 10, 2},   // halfway
      {false, 0.5f, 42.5f, 0, 1}, // the root passes through 0, not through 180
      {false, 3.0f, 170, 10, 4},  // clamped past the end
      {false, -1.f, 0, 10, 0},    // clamped before the start
      {true, 2.5f, 42.5f, 0, 1},  // wrapped
  };
  for (const Case& c : cases) {
    clip.loop = c.loop;
    clip.Sample(root->transform(), c.t);
    const std::string at = "loop " + std::to_string(c.loop) + " t " + std::to_string(c.t);
    EXPECT_NEAR(AngleFromIdentity(child), c.childYaw, 0.05f) << at;
    EXPECT_NEAR(AngleFromIdentity(root->transform()), c.rootRoll, 0.05f) << at;
    EXPECT_NEAR(child->localPosition().y, c.childY, 1e-4f) << at;
    EXPECT_EQ(child->localPosition().x, 5) << at;
    EXPECT_EQ(child->localPosition().z, 7) << at;
  }
  EXPECT_EQ(LinesContaining("missing/bone"), 1);  // once, however often it is sampled

  // Keys arrive in any order and a key at an existing time replaces it.
  AnimationClip order("order", 1, false);
  order.AddEulerKey("child", 1, Vector3(0, 90, 0));
  order.AddEulerKey("child", 0, Vector3(0, 0, 0));
  order.AddEulerKey("child", 1, Vector3(0, 60, 0));
  order.AddRotationKey("child", 0.5f, Quaternion(NAN, 0, 0, 0));  // dropped, logged
  ASSERT_EQ(order.FindTrack("child")->rotation.size(), 2u);
  order.Sample(root->transform(), 0.5f);
  EXPECT_NEAR(AngleFromIdentity(child), 30, 0.05f);
  EXPECT_EQ(LinesContaining("non-finite"), 1);
  Engine::Shutdown();
  Debug::SetEcho(true);
}

}  // namespace

// Stepping, spinning and switching props.
#include <gtest/gtest.h>

#include <cmath>

#include "mechanisms/an_object_move.h"
#include "mechanisms/invoke_object.h"
#include "mechanisms/rotate_object.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/engine.h"
#include "platform/input/input.h"
#include "platform/resources.h"
#include "support/headless_engine.h"

namespace {

// Heading in degrees from the forward vector, 0 along +z and positive towards +x. atan2 folds the
// result into -180 to 180, so a caller comparing a running total must keep that total inside this
// range.
float Yaw(const Transform* t) {
  const Vector3 f = t->forward();
  return std::atan2(f.x, f.z) * Math::kRad2Deg;
}

TEST(AnObjectMove, StepsUntilPastALimitAndClicksOnEveryCall) {
  HeadlessEngine engine;
  engine.Create("AudioSource")->AddComponent<AudioSource>();
  GameObject* rail = engine.Create("Rail");
  // The offset parent separates local from world x: the slider starts at local 0.9 but world 3.9.
  // With limits of 1 and -1, the first step can only succeed if the limits are compared with the
  // local value.
  rail->transform()->SetPosition(Vector3(3, 0, 0));
  GameObject* slider = engine.Create("Slider", rail->transform());
  slider->transform()->SetLocalPosition(Vector3(0.9f, 0, 0));
  auto* move = slider->AddComponent<AnObjectMove>();
  move->maxValue = 1;
  move->minValue = -1;
  move->speed3 = 0.3f;
  move->audioClip = Resources::Load<AudioClip>("声音\\道具\\开关1");
  ASSERT_TRUE(move->audioClip);
  AudioSystem::ClearRecord();

  // 0.9 is not yet past 1, so a whole step of 0.3 is taken and nothing clamps the result to the
  // limit.
  move->LeftRightMove(true);
  EXPECT_NEAR(slider->transform()->localPosition().x, 1.2f, 1e-5);  // one step past the limit
  move->LeftRightMove(true);
  EXPECT_NEAR(slider->transform()->localPosition().x, 1.2f, 1e-5);
  // Seven steps take 2.1 off 1.2 and end at -0.9, still inside -1, so one more step is allowed
  // before the lower limit blocks.
  for (int i = 0; i < 7; ++i) move->LeftRightMove(false);
  EXPECT_NEAR(slider->transform()->localPosition().x, -0.9f, 1e-5);
  move->LeftRightMove(false);
  EXPECT_NEAR(slider->transform()->localPosition().x, -1.2f, 1e-5);
  move->LeftRightMove(false);
  EXPECT_NEAR(slider->transform()->localPosition().x, -1.2f, 1e-5);
  // 2 + 7 + 1 + 1 calls, counting the two that were blocked and moved nothing.
  EXPECT_EQ(AudioSystem::Played().size(), 11u);
}

TEST(AnObjectMove, WithoutAnAudioSourceObjectItStillMoves) {
  HeadlessEngine engine;
  GameObject* slider = engine.Create("Slider");
  auto* move = slider->AddComponent<AnObjectMove>();
  move->maxValue = 5;
  move->speed3 = 0.5f;
  // The clip is set, so the missing source object is the only reason for the silence checked
  // below.
  move->audioClip = Resources::Load<AudioClip>("声音\\道具\\开关1");
  AudioSystem::ClearRecord();
  move->LeftRightMove(true);
  EXPECT_NEAR(slider->transform()->position().x, 0.5f, 1e-5);
  EXPECT_TRUE(AudioSystem::Played().empty());
}

TEST(RotateObject, TurnsPerPhysicsStepByItsKeys) {
  struct Case {
    const char* name;
    bool keyboard, n, m;
    float perStep;
  };
  const Case cases[] = {
      {"no keyboard", false, false, false, 0.6f},
      {"N held", true, true, false, 0.6f},
      {"M held", true, false, true, -0.6f},
      {"both held: N wins", true, true, true, 0.6f},
      {"no key", true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessEngine engine;
    // Key state is static and outlives the engine of one case, so it is cleared on both sides of
    // the run; otherwise N held in one case would still turn the next.
    InputState::Reset();
    GameObject* sweeper = engine.Create("Sweeper");
    sweeper->AddComponent<RotateObject>()->ifKeyboard = c.keyboard;
    if (c.n) InputState::OnKey(KeyCode::N, true);
    if (c.m) InputState::OnKey(KeyCode::M, true);
    // The counter is read as a difference, so steps taken before the run do not enter the expected
    // angle.
    const long long before = Engine::physicsSteps();
    engine.RunFrames(10, 1.f / 60);  // frames of another length than the step
    const long long steps = Engine::physicsSteps() - before;
    // Ten frames of 1/60 s make about 0.167 s. Without this floor, a run with no physics steps
    // would expect 0 degrees and pass without testing anything.
    EXPECT_GE(steps, 7);
    EXPECT_NEAR(Yaw(sweeper->transform()), steps * c.perStep, 1e-3);
    InputState::Reset();
  }
}

TEST(InvokeObject, SwitchesTheWholeHierarchyAndCanSpareTheRoot) {
  HeadlessEngine engine;
  GameObject* root = engine.Create("Root");
  GameObject* child = engine.Create("Child", root->transform());
  GameObject* grandchild = engine.Create("Grandchild", child->transform());
  GameObject* sleeping = engine.Create("Sleeping", root->transform());
  sleeping->SetActive(false);
  auto* invoke = engine.Create("Switch")->AddComponent<InvokeObject>();
  invoke->game = root;
  invoke->ifStartInvoke = true;
  engine.Steps(1);
  EXPECT_TRUE(sleeping->activeSelf());  // inactive ones are switched too

  invoke->ifParent = true;
  invoke->SetInvokeObject(false);
  EXPECT_TRUE(root->activeSelf());
  EXPECT_FALSE(child->activeSelf());
  EXPECT_FALSE(grandchild->activeSelf());
  EXPECT_FALSE(sleeping->activeSelf());

  invoke->ifParent = false;
  // The children are already inactive from the call before, so the root is the one object whose
  // state shows the effect of clearing ifParent.
  invoke->SetInvokeObject(false);
  EXPECT_FALSE(root->activeSelf());

  invoke->SetInvokeObject(true);
  for (GameObject* o : {root, child, grandchild, sleeping}) EXPECT_TRUE(o->activeSelf()) << o->name;

  invoke->game = nullptr;
  invoke->SetInvokeObject(false);  // unset: nothing happens
  EXPECT_TRUE(root->activeSelf());
}

TEST(InvokeObject, AppliesItsStartStateAtStart) {
  HeadlessEngine engine;
  GameObject* root = engine.Create("Root");
  GameObject* child = engine.Create("Child", root->transform());
  {
    BuildScope scope;
    auto* invoke = engine.Create("Switch")->AddComponent<InvokeObject>();
    invoke->game = root;
    invoke->ifStartInvoke = false;
    invoke->ifParent = true;
  }
  // SetInvokeObject is not called here, so the child can only be switched off by the component
  // itself during this step.
  engine.Steps(1);
  EXPECT_TRUE(root->activeSelf());
  EXPECT_FALSE(child->activeSelf());
}

}  // namespace

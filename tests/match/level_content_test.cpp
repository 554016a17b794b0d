/*
 * Runs LevelContent in a headless engine and checks the opening countdown, the stage clock, the
 * camera zoom and the two crown features. A scene is built from named or tagged objects, simulated
 * time is advanced, and the outcome is read from those objects, from StoredSettings or from the
 * scene manager. Broadcasts leave no trace in the scene, so small listener components record them
 * through EventCenter. Sample times lie a little to either side of an expected change, so a shift
 * of one frame does not alter the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/event_center.h"
#include "match/follow_object.h"
#include "match/level_content.h"
#include "match_fixture.h"
#include "platform/render/camera.h"
#include "platform/render/text_mesh.h"
#include "platform/stored_settings.h"
#include "platform/time.h"
#include "platform/ui/text.h"
#include "support/headless_engine.h"
#include "support/numbered_name.h"

namespace {

// Writes down, with the time, every hold and release that LevelContent sends.
struct HoldLog : Component {
  std::vector<std::pair<float, std::string>> entries;
  void Awake() override {
    // RemoveListener in OnDestroy is given the same object and method pairs as here, so a listener
    // added in one place needs its twin in the other.
    EventCenter::AddListener(EventTypes::IfControlMove, CallBack<bool>::Of(this, &HoldLog::Move));
    EventCenter::AddListener(EventTypes::IfControlSkills, CallBack<bool>::Of(this, &HoldLog::Skills));
  }
  void OnDestroy() override {
    EventCenter::RemoveListener(EventTypes::IfControlMove, CallBack<bool>::Of(this, &HoldLog::Move));
    EventCenter::RemoveListener(EventTypes::IfControlSkills, CallBack<bool>::Of(this, &HoldLog::Skills));
  }
  // Moves and skills share one list, which keeps the order of the broadcasts; the timeline test
  // compares it index by index.
  void Move(bool b) { entries.emplace_back(Time::time, b ? "move on" : "move off"); }
  void Skills(bool b) { entries.emplace_back(Time::time, b ? "skills on" : "skills off"); }
  bool WantsUpdate() const override { return false; }
};

// Plain pointers into the engine's scene: they own nothing and must not be used once that engine
// is gone.
struct Opening {
  LevelContent* level = nullptr;
  Text* text = nullptr;
  GameObject* lamp = nullptr;
  GameObject* fighterTag = nullptr;
  Camera* camera = nullptr;
  TextMesh* clock = nullptr;
  HoldLog* holds = nullptr;
};

Opening BuildOpening(HeadlessEngine& engine) {
  // The scope covers the whole function, so the fields below are set before it closes and before
  // the first frame runs.
  BuildScope scope;
  Opening o;
  o.holds = engine.Create("HoldLog")->AddComponent<HoldLog>();
  o.text = engine.Create("Countdown")->AddComponent<Text>();
  // LevelContent is handed no pointer to the lamp, tag, camera or clock and has to find them in
  // the scene, so object names and parents are part of the setup.
  o.lamp = engine.Create("Lamp", engine.Create("Light")->transform());
  o.lamp->SetActive(false);
  o.fighterTag = engine.Create("Tag", engine.Create("Role")->transform());
  o.fighterTag->SetActive(false);
  o.camera = engine.Create("MainCamera")->AddComponent<Camera>();
  o.camera->fieldOfView = 75;
  o.clock = engine.Create("Timer")->AddComponent<TextMesh>();
  o.level = engine.Create("LevelContent")->AddComponent<LevelContent>();
  o.level->text = o.text;
  o.level->ifStartTimeHint = o.level->ifGameStartAnimation = o.level->ifPlayerTimeActive = o.level->ifStartTimer = true;
  return o;
}

TEST(LevelContentTest, OpeningTimelineOfCountdownLightsFightersCameraAndHold) {
  HeadlessEngine engine;
  Opening o = BuildOpening(engine);
  struct Expect {
    float at;
    const char* text;
    bool lamp, tag;
    const char* clock;
  };
  // The clock counts down from 70 in whole seconds: at 1.5 s one has passed and it shows 00:69, at
  // 4.5 s four have passed and it shows 00:66. Sampling at half seconds keeps clear of the changes
  // on the full second.
  const Expect timeline[] = {
      {0.5f, "", false, false, "00:70"}, {1.5f, "3", false, false, "00:69"}, {2.5f, "2", true, false, "00:68"},
      {3.5f, "1", true, true, "00:67"},  {4.5f, "击倒对方", true, true, "00:66"},
  };
  for (const Expect& e : timeline) {
    // RunSeconds takes a duration, so the current time is subtracted from the wanted moment; this
    // also keeps rounding from adding up over the samples.
    engine.RunSeconds(e.at - Time::time);
    SCOPED_TRACE(e.at);
    EXPECT_EQ(o.text->text, e.text);
    EXPECT_EQ(o.lamp->activeSelf(), e.lamp);
    EXPECT_EQ(o.fighterTag->activeSelf(), e.tag);
    EXPECT_EQ(o.clock->text, e.clock);
  }
  EXPECT_FLOAT_EQ(o.camera->fieldOfView, 60);  // the zoom from 75 ends within half a second
  EXPECT_TRUE(o.text->gameObject()->activeSelf());
  engine.RunSeconds(1);
  EXPECT_FALSE(o.text->gameObject()->activeSelf());  // hidden at 5 s
  // Brings the time to 9.5 s, past the last release at 9 s.
  engine.RunSeconds(4);

  // An assertion rather than an expectation, because the loop below reads four entries and a
  // shorter list would be read past its end.
  ASSERT_EQ(o.holds->entries.size(), 4u);
  const std::pair<float, const char*> holds[] = {{0, "move off"}, {0, "skills off"}, {4, "move on"}, {9, "skills on"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(o.holds->entries[i].second, holds[i].second);
    EXPECT_NEAR(o.holds->entries[i].first, holds[i].first, 0.05f) << holds[i].second;
  }
}

TEST(LevelContentTest, CountdownFadesBetweenSteps) {
  HeadlessEngine engine;
  Opening o = BuildOpening(engine);
  // Just after the first step at 1 s, where the alpha still stands at its starting 0.9.
  engine.RunSeconds(1.05f);
  const float fresh = o.text->color.a;
  EXPECT_NEAR(fresh, 0.9f, 1e-6f);
  engine.RunSeconds(0.5f);
  EXPECT_LT(o.text->color.a, fresh);
  engine.RunSeconds(0.5f);  // the next step resets it
  // The wide tolerance leaves room for fading that has already begun by 2.05 s.
  EXPECT_NEAR(o.text->color.a, 0.9f, 0.1f);
}

TEST(LevelContentTest, TheSeventiethSecondSendsTheGameToTheFirstChallengeThroughTheLoadingScene) {
  HeadlessEngine engine;
  SceneManager::Register("ToLoad1", [](Scene&) {});
  // Starts at 2 so that the 1 found at the end proves a write.
  StoredSettings::SetInt("LevelInt", 2);
  {
    BuildScope scope;
    engine.Create("Timer")->AddComponent<TextMesh>();
    engine.Create("LevelContent")->AddComponent<LevelContent>()->ifStartTimer = true;
  }
  engine.RunSeconds(69.8f);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Test");
  // After 69.8 s, 69 whole seconds are gone and 70 - 69 = 1 is left, written without a leading
  // zero.
  EXPECT_EQ(GameObject::Find("Timer")->GetComponent<TextMesh>()->text, "00:1");
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 2);
  engine.RunSeconds(0.4f);
  // The active scene is the loading scene, while the stage to go to is found under levelString.
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "ToLoad1");
  EXPECT_EQ(StoredSettings::GetString("levelString"), "ChallengeSingle1");
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 1);
}

TEST(LevelContentTest, WithoutATimerObjectThereIsNoTimeOut) {
  HeadlessEngine engine;
  engine.Create("LevelContent")->AddComponent<LevelContent>()->ifStartTimer = true;
  // One second past the limit at which the test above changes scene; here the Timer object is the
  // missing piece.
  engine.RunSeconds(71);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Test");
}

TEST(LevelContentTest, CameraZoomEndsAtTheTargetEvenWhenThatWidensTheView) {
  // The view narrows by 0.7 a frame and is held at the target: 62, 61.3, 60.6, then 60 instead of
  // 59.9. A start below the target, such as 55, goes to 60 in a single frame.
  const std::pair<float, std::vector<float>> cases[] = {
      {62.f, {61.3f, 60.6f, 60.f}},
      {60.5f, {60.f}},
      {55.f, {60.f}},
  };
  for (const auto& [start, steps] : cases) {
    SCOPED_TRACE(start);
    HeadlessEngine engine;
    auto* camera = engine.Create("MainCamera")->AddComponent<Camera>();
    camera->fieldOfView = start;
    auto* level = engine.Create("LevelContent")->AddComponent<LevelContent>();
    engine.Steps(1);
    // Started by hand, so that each RunFrames(1) below shows one step of the zoom.
    level->StartCoroutine(level->OnTimeCamera(camera, 60));
    for (float expected : steps) {
      engine.RunFrames(1);
      EXPECT_NEAR(camera->fieldOfView, expected, 1e-4f);
    }
    engine.RunFrames(3);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 60);
  }
}

TEST(LevelContentTest, CrownGoesToTheSurvivorOnlyWhenAllowedAndPresent) {
  struct Case {
    const char* what;
    bool allowed;
    bool crown;
    bool handed;
  };
  const Case cases[] = {{"allowed", true, true, true},
                        {"switch off", false, true, false},
                        {"no crown object", true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessEngine engine;
    match_test::Fighter f = match_test::MakeFighter("F");
    FollowObject* follow = nullptr;
    if (c.crown) {
      GameObject* crown = engine.Create("Crown");
      crown->tag = "Crown";
      follow = crown->AddComponent<FollowObject>();
      // Switched off first, so that finding it enabled later shows that the crown was handed over.
      follow->SetEnabled(false);
    }
    auto* level = engine.Create("LevelContent")->AddComponent<LevelContent>();
    level->ifCrownLockPlayer = c.allowed;
    engine.Steps(1);
    level->CrownLockPlayer(f.body);
    // Without a crown there is nothing to compare; that case passes if the call returns normally.
    if (follow) {
      EXPECT_EQ(follow->enabled(), c.handed);
      EXPECT_EQ(follow->followObject.Get(), c.handed ? f.body : nullptr);
    }
  }
}

// What the crown camera sends to the camera.
struct CameraLog : Component {
  std::vector<bool> locks;
  std::vector<GameObject*> follows;
  void Awake() override {
    EventCenter::AddListener(EventTypes::IfLockPlayer, CallBack<bool>::Of(this, &CameraLog::Lock));
    EventCenter::AddListener(EventTypes::SetFollowPlayer, CallBack<GameObject*>::Of(this, &CameraLog::Follow));
  }
  void OnDestroy() override {
    EventCenter::RemoveListener(EventTypes::IfLockPlayer, CallBack<bool>::Of(this, &CameraLog::Lock));
    EventCenter::RemoveListener(EventTypes::SetFollowPlayer, CallBack<GameObject*>::Of(this, &CameraLog::Follow));
  }
  void Lock(bool b) { locks.push_back(b); }
  void Follow(GameObject* g) { follows.push_back(g); }
  bool WantsUpdate() const override { return false; }
};

TEST(LevelContentTest, TheLevelContentEventPointsTheCameraAtTheCrownWearer) {
  for (int fighters : {1, 2}) {
    SCOPED_TRACE(fighters);
    HeadlessEngine engine;
    std::vector<match_test::Fighter> fs;
    for (int i = 0; i < fighters; ++i) fs.push_back(match_test::MakeFighter(NumberedName("F", i)));
    auto* log = engine.Create("CameraLog")->AddComponent<CameraLog>();
    GameObject* crown = engine.Create("Crown");
    crown->tag = "Crown";
    // The crown already follows the first fighter, which makes that fighter's body the expected
    // camera target.
    crown->AddComponent<FollowObject>()->followObject = fs[0].body;
    engine.Create("LevelContent")->AddComponent<LevelContent>()->ifLockCrownCamera = true;
    engine.Steps(1);
    EventCenter::Broadcast(EventTypes::LevelContent);
    EXPECT_EQ(log->locks, std::vector<bool>{false});  // view switching unlocked either way
    // With a lone fighter no follow target is sent; with two, exactly one is.
    EXPECT_EQ(log->follows.size(), fighters > 1 ? 1u : 0u);
    if (!log->follows.empty()) {
      EXPECT_EQ(log->follows[0], fs[0].body);
    }
  }
}

}  // namespace

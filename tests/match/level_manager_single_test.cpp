/*
 * Plays out the end of a round under LevelManagerSingle: fighters are killed through their health
 * control, and the test watches for the decision and the scene load that follows. The decision
 * shows up in the stored LevelInt, which also selects the outcome: level one reloads the stage,
 * level two crowns the survivor and leaves for the lobby. Loads are read from the scene manager's
 * history and sounds from the audio system's play records. Stage builds the fighters before the
 * manager, and time must then be run for the manager's poll to notice a death.
 */
#include <gtest/gtest.h>

#include "frontend/audio_manager.h"
#include "match/follow_object.h"
#include "match/level_content.h"
#include "match/level_manager_single.h"
#include "match_fixture.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/stored_settings.h"
#include "platform/time.h"
#include "support/headless_engine.h"
#include "support/numbered_name.h"

using match_test::Fighter;
using match_test::MakeFighter;

namespace {

class LevelManagerTest : public ::testing::Test {
 protected:
  // The engine is a fixture member, so it already exists here and still exists when TearDown shuts
  // the audio down.
  void SetUp() override {
    AudioSystem::Init(true);
    SceneManager::Register("GameLobbySingle", [](Scene& s) { s.CreateGameObject("LobbyMarker"); });
  }
  void TearDown() override { AudioSystem::Shutdown(); }

  // n fighters and the manager, built as a stage scene would be.
  LevelManagerSingle* Stage(int n) {
    for (int i = 0; i < n; ++i) fighters.push_back(MakeFighter(NumberedName("F", i)));
    return engine.Create("LevelManagerSingle")->AddComponent<LevelManagerSingle>();
  }
  // Tests compare this with a count taken earlier, so loads made before that point do not matter.
  size_t Loads() const { return SceneManager::LoadHistory().size(); }
  // Needs a non-empty history; the callers first assert that a load was added.
  std::string LastLoad() const { return SceneManager::LoadHistory().back(); }

  HeadlessEngine engine;
  std::vector<Fighter> fighters;
};

TEST_F(LevelManagerTest, FirstLevelStoresTwoAndReloadsFiveSecondsAfterTheDecision) {
  Stage(2);
  engine.Steps(5);
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 1);  // missing key read 0: start stored 1
  const size_t loads = Loads();
  fighters[0].volume->SetIfSurvival(false);
  engine.RunSeconds(0.25f);  // the next poll decides
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 2);
  // The two load checks fall 4.85 s and 5.15 s after the death, on either side of the five-second
  // delay.
  engine.RunSeconds(4.6f);
  EXPECT_EQ(Loads(), loads);
  engine.RunSeconds(0.3f);
  ASSERT_EQ(Loads(), loads + 1);
  EXPECT_EQ(LastLoad(), "Test");  // the same stage again, fresh
}

TEST_F(LevelManagerTest, SecondLevelCrownsTheSurvivorAndGoesToTheLobbySevenAndAHalfSecondsLater) {
  StoredSettings::SetInt("LevelInt", 2);
  {
    BuildScope scope;
    engine.Create("AudioSource")->AddComponent<AudioSource>();
    engine.Create("Manager")->AddComponent<AudioManager>();
    auto* music = engine.Create("BackgroundClip")->AddComponent<AudioSource>();
    // 80000 samples at 8000 a second make 10 s, and the clip loops, so silence in the checks below
    // means the music was stopped and did not run out.
    music->clip = AudioClip::Create("tune", 8000, 1, std::vector<std::int16_t>(80000, 100));
    music->loop = true;
    music->playOnAwake = true;
    auto* level = engine.Create("LevelContent")->AddComponent<LevelContent>();
    level->ifCrownLockPlayer = true;
    GameObject* crown = engine.Create("Crown");
    crown->tag = "Crown";
    crown->AddComponent<FollowObject>()->SetEnabled(false);
  }
  LevelManagerSingle* manager = Stage(3);
  engine.Steps(5);
  fighters[0].volume->SetIfSurvival(false);
  fighters[2].volume->SetIfSurvival(false);
  const size_t loads = Loads();
  while (StoredSettings::GetInt("LevelInt") != 1 && Time::time < 1) engine.RunFrames(1);
  // Stepping one frame at a time pins the decision to a frame, and the later times count from it.
  // The bound of 1 s ends the loop if no decision comes.
  const float decided = Time::time;  // the poll that saw one survivor
  EXPECT_EQ(manager->survivalPlayer.Get(), fighters[1].root);
  auto* follow = GameObject::Find("Crown")->GetComponent<FollowObject>();
  EXPECT_TRUE(follow->enabled());
  // The manager records the survivor's root, whereas the crown follows the body inside its rig.
  EXPECT_EQ(follow->followObject.Get(), fighters[1].body);

  auto* music = GameObject::Find("BackgroundClip")->GetComponent<AudioSource>();
  // Counts plays of the bell clip over all records so far, so a result of 1 also rules out a
  // second ring.
  auto bells = [] {
    int n = 0;
    for (const PlayRecord& r : AudioSystem::Played()) n += r.clip == "钟声1";
    return n;
  };
  // Runs up to t seconds after the decision; t must grow from call to call, since time cannot go
  // back.
  auto until = [&](float t) { engine.RunSeconds(decided + t - Time::time); };
  until(0.9f);
  EXPECT_TRUE(music->isPlaying());
  until(1.1f);
  EXPECT_FALSE(music->isPlaying());  // stopped 1 s after the decision
  until(2.4f);
  EXPECT_EQ(bells(), 0);
  until(2.6f);
  EXPECT_EQ(bells(), 1);  // 1 + 1.5 s after the decision
  until(7.4f);
  EXPECT_EQ(Loads(), loads);
  // The lobby follows 5 s after the bell: 1 + 1.5 + 5 = 7.5 s.
  until(7.6f);
  ASSERT_EQ(Loads(), loads + 1);
  EXPECT_EQ(LastLoad(), "GameLobbySingle");
}

TEST_F(LevelManagerTest, NoDecisionWhileTwoOrMoreAreAlive) {
  Stage(4);
  engine.Steps(5);
  fighters[0].volume->SetIfSurvival(false);  // the player's own fighter
  // Long enough for many polls; with three and then two fighters alive the stored level must stay
  // at 1.
  engine.RunSeconds(3);
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 1);
  fighters[1].volume->SetIfSurvival(false);
  engine.RunSeconds(3);
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 1);
  fighters[2].volume->SetIfSurvival(false);
  engine.RunSeconds(0.2f);
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 2);
}

TEST_F(LevelManagerTest, CountsOnlyFightersWithALivingHealthControl) {
  struct Case {
    const char* what;
    std::vector<bool> health;  // per fighter: has a health control
    std::vector<bool> alive;   // per fighter with health: still alive
    int expected;
    int survivor;  // index of the recorded survivor, or -1
  };
  // The expected value is the number alive, or -1 when the stage holds a single fighter. A
  // survivor is recorded just in the case where that number is 1.
  const Case cases[] = {
      {"a lone fighter never decides", {true}, {true}, -1, -1},
      {"two alive", {true, true}, {true, true}, 2, -1},
      {"no health control is never alive", {false, true}, {true, true}, 1, 1},
      {"only fighters without health", {false, false}, {true, true}, 0, -1},
      {"all dead in the same poll", {true, true, true}, {false, false, false}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new engine per case keeps the fighters of the previous case out of the count.
    HeadlessEngine local;
    std::vector<Fighter> fs;
    for (size_t i = 0; i < c.health.size(); ++i) fs.push_back(MakeFighter(NumberedName("F", static_cast<long long>(i)), c.health[i]));
    auto* manager = local.Create("LevelManagerSingle")->AddComponent<LevelManagerSingle>();
    local.Steps(2);
    // The alive list is indexed by fighter, so it needs an entry for those without health too,
    // though that entry is not read.
    for (size_t i = 0; i < fs.size(); ++i)
      if (fs[i].volume) fs[i].volume->SetIfSurvival(c.alive[i]);
    EXPECT_EQ(manager->IfSceneChange(), c.expected);
    EXPECT_EQ(manager->survivalPlayer.Get(), c.survivor < 0 ? nullptr : fs[c.survivor].root);
  }
}

}  // namespace

/*
 * Runs the menu side of the game in a headless engine: stage buttons, the loading scene, the
 * sliding menu panel, a screen swap and objects kept across loads. The chosen stage travels
 * through StoredSettings: a button writes "levelString", and the loading scene reads it to decide
 * where to go. Tests set up components, let the engine advance by steps, frames or seconds, and
 * then look at the active scene, the settings or the state of the objects. Scenes have to be
 * registered by name before the flow can move to them, so the flow tests call RegisterFlowScenes
 * first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/button_scenes.h"
#include "frontend/button_show_canvas.h"
#include "frontend/load_scenes.h"
#include "frontend/menu_manager.h"
#include "frontend/save_object.h"
#include "platform/engine.h"
#include "platform/stored_settings.h"
#include "platform/time.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "support/headless_engine.h"

namespace {

// Empty stand-ins for the scenes the flow moves between; the loading scene only when asked.
void RegisterFlowScenes(bool loadingScene = true) {
  for (const char* name : {"GameLobbySingle", "ChallengeSingle1", "ChallengeSingle2"})
    SceneManager::Register(name, [](Scene&) {});
  // The loading tests pass false because they hand the engine their own builder for "ToLoad1".
  if (loadingScene) SceneManager::Register("ToLoad1", [](Scene&) {});
}

TEST(ButtonScenesTest, AStageButtonStoresItsSceneAfterHalfASecondThenLoadsTheLoadingScene) {
  HeadlessEngine engine;
  RegisterFlowScenes();
  // Starting from 2 makes the button's later write of 1 visible, and shows that nothing is written
  // early.
  StoredSettings::SetInt("LevelInt", 2);
  auto* buttons = engine.Create("Buttons")->AddComponent<ButtonScenes>();
  engine.Steps(1);
  buttons->OnButtonScene("ChallengeSingle2");
  // 0.45 s falls short of the half-second delay and the further 0.1 s passes it, so the two groups
  // of checks bracket the moment when the settings are stored and the scene changes.
  engine.RunSeconds(0.45f);
  EXPECT_FALSE(StoredSettings::HasKey("levelString"));
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 2);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Test");
  engine.RunSeconds(0.1f);
  EXPECT_EQ(StoredSettings::GetString("levelString"), "ChallengeSingle2");
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 1);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "ToLoad1");
}

TEST(ButtonScenesTest, TheRandomButtonDrawsEitherChallengeWithEvenChances) {
  int second = 0;
  const int runs = 200;
  // A new engine per seed gives 200 separate draws, and fixed seeds let a failing count be
  // repeated.
  for (int seed = 1; seed <= runs; ++seed) {
    HeadlessEngine engine(static_cast<unsigned long long>(seed));
    RegisterFlowScenes();
    auto* buttons = engine.Create("Buttons")->AddComponent<ButtonScenes>();
    engine.Steps(1);
    buttons->OnButtonScene("");
    engine.RunSeconds(0.6f);
    const std::string drawn = StoredSettings::GetString("levelString");
    ASSERT_TRUE(drawn == "ChallengeSingle1" || drawn == "ChallengeSingle2") << drawn;
    second += drawn == "ChallengeSingle2";
  }
  // The limits work out as 70 and 130, both excluded, so 71 to 129 draws of the second challenge
  // pass. That is wide enough for chance but catches a draw that strongly favours one stage.
  EXPECT_GT(second, runs * 35 / 100);
  EXPECT_LT(second, runs * 65 / 100);
}

TEST(ButtonScenesTest, QuitAsksTheApplicationToEnd) {
  HeadlessEngine engine;
  // The quit flag belongs to the application, not to the engine object, so it is cleared before
  // the call to rule out an earlier request and afterwards to keep this one from reaching other
  // tests.
  Application::ResetQuit();
  engine.Create("Buttons")->AddComponent<ButtonScenes>()->ReturnGame();
  EXPECT_TRUE(Application::quitRequested());
  Application::ResetQuit();
}

// The loading scene: a progress slider whose values are written down as they are set.
struct Loading {
  std::vector<float> values;
};

// The listener keeps the raw pointer, so the Loading record must outlive the scene; the tests
// declare it before the engine, which makes it the last of the two to be destroyed. LoadScenes is
// given no reference to the slider and has to find it by itself.
void BuildLoading(Scene& s, Loading* seen, bool withSlider) {
  if (withSlider) {
    GameObject* canvas = s.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* go = NewGameObject("Slider", canvas->transform());
    go->AddComponent<RectTransform>();
    auto* slider = go->AddComponent<Slider>();
    slider->onValueChanged.AddListener([seen](float v) { seen->values.push_back(v); });
  }
  s.CreateGameObject("LoadScenes")->AddComponent<LoadScenes>();
}

TEST(LoadScenesTest, TheSliderShowsRawProgressThenJumpsFromPointNineToOneAndTheStageFollows) {
  Loading seen;
  HeadlessEngine engine(1, "ToLoad1", [&seen](Scene& s) { BuildLoading(s, &seen, true); });
  RegisterFlowScenes(false);
  StoredSettings::SetString("levelString", "ChallengeSingle1");
  // Loading the scene after the setting is written lets the loader start with the stage name in
  // place.
  SceneManager::LoadSceneNow("ToLoad1");
  // Stops at the first frame that leaves the loading scene; the limit of 120 frames turns a load
  // that never ends into a failure instead of a hang.
  for (int i = 0; i < 120 && SceneManager::GetActiveScene()->name() == "ToLoad1"; ++i) engine.RunFrames(1);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "ChallengeSingle1");
  // This has to be an ASSERT, because size() - 2 below would wrap around on a shorter list.
  ASSERT_GE(seen.values.size(), 3u) << "a few frames of progress";
  for (size_t i = 1; i < seen.values.size(); ++i) EXPECT_GT(seen.values[i], seen.values[i - 1]);
  EXPECT_FLOAT_EQ(seen.values.back(), 1);
  EXPECT_FLOAT_EQ(seen.values[seen.values.size() - 2], 0.9f);
  // The bound i + 2 leaves out the last two values, checked above as 0.9 and 1. A run such as 0.3,
  // 0.6, 0.9, 1 passes, while a second 0.9 would fail here and in the rising-order check.
  for (size_t i = 0; i + 2 < seen.values.size(); ++i) EXPECT_LT(seen.values[i], 0.9f);
}

TEST(LoadScenesTest, WithoutASliderTheStageLoadsDirectly) {
  Loading seen;
  HeadlessEngine engine(1, "ToLoad1", [&seen](Scene& s) { BuildLoading(s, &seen, false); });
  RegisterFlowScenes(false);
  StoredSettings::SetString("levelString", "ChallengeSingle2");
  SceneManager::LoadSceneNow("ToLoad1");
  engine.RunFrames(2);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "ChallengeSingle2");
}

// "ToLoad1" used to load itself for ever; the lobby is no stage either.
TEST(LoadScenesTest, ANameThatNamesNoStageGoesBackToTheLobbyWithOneLogLine) {
  // "ToLoad1" and "GameLobbySingle" are registered scenes and are still refused, so being loadable
  // is not enough to count as a stage.
  for (const char* name : {"ChallengeSingle9", "", "ToLoad1", "GameLobbySingle", "toload1"}) {
    SCOPED_TRACE(name);
    Loading seen;
    HeadlessEngine engine(1, "ToLoad1", [&seen](Scene& s) { BuildLoading(s, &seen, true); });
    engine.Quiet();
    RegisterFlowScenes(false);
    StoredSettings::SetString("levelString", name);
    SceneManager::LoadSceneNow("ToLoad1");
    engine.RunFrames(2);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "GameLobbySingle");
    EXPECT_EQ(engine.LogCount("names no stage"), 1);
    // The name is refused before the slider receives a value.
    EXPECT_TRUE(seen.values.empty());
  }
}

// The panel's vertical position after the first pass and after each further frame.
std::vector<float> Slide(float start, float height, bool show) {
  HeadlessEngine engine;
  GameObject* canvas = engine.Create("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* panel = engine.Create("Panel", canvas->transform());
  auto* rect = panel->AddComponent<RectTransform>();
  // The x of 7 is a marker: the slide may change only y, which is checked at the end.
  rect->anchoredPosition = {7, start};
  rect->sizeDelta = {300, height};
  auto* menu = engine.Create("Menu")->AddComponent<MenuManager>();
  menu->gameUI = panel;
  engine.Steps(1);
  if (show) menu->ShowMenu();
  else menu->HideMenu();
  // Read before a frame has run, so the first entry shows the move made inside ShowMenu or
  // HideMenu itself. Six frames follow, giving seven entries.
  std::vector<float> seen{rect->anchoredPosition.y};
  for (int i = 0; i < 6; ++i) {
    engine.RunFrames(1, 0.011f);
    seen.push_back(rect->anchoredPosition.y);
  }
  EXPECT_EQ(rect->anchoredPosition.x, 7);
  return seen;
}

TEST(MenuManagerTest, PanelSlidesInStepsOfFifty) {
  // Showing moves down and stops at 0: 120, 70, 20, then 0 instead of -30. Hiding moves up until y
  // reaches at least twice the height, without trimming the last step: a height of 70 gives a goal
  // of 140, so 100 is still short and the panel ends at 150.
  EXPECT_EQ(Slide(120, 100, true), (std::vector<float>{70, 20, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Slide(0, 100, true), (std::vector<float>{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Slide(0, 100, false), (std::vector<float>{50, 100, 150, 200, 200, 200, 200}));
  EXPECT_EQ(Slide(0, 70, false), (std::vector<float>{50, 100, 150, 150, 150, 150, 150}));  // may overshoot 2h
}

TEST(MenuManagerTest, ToggleTwiceReversesTheSlideForEveryRunningRoutine) {
  HeadlessEngine engine;
  GameObject* panel = engine.Create("Panel");
  auto* rect = panel->AddComponent<RectTransform>();
  // 200 is twice the height of 100, the place where a hidden panel comes to rest.
  rect->anchoredPosition = {0, 200};
  rect->sizeDelta = {300, 100};
  auto* menu = engine.Create("Menu")->AddComponent<MenuManager>();
  menu->gameUI = panel;
  engine.Steps(1);
  menu->OnIfMenu();  // show: 150
  menu->OnIfMenu();  // hide again: 200, and both routines end there
  EXPECT_FALSE(menu->IfShow);
  EXPECT_EQ(rect->anchoredPosition.y, 200);
  // Further frames would reveal a routine that was still moving the panel.
  engine.RunFrames(5, 0.011f);
  EXPECT_EQ(rect->anchoredPosition.y, 200);
}

TEST(ButtonShowCanvasTest, SwapsOnlyWhenBothScreensAreSet) {
  // Case 0 sets both screens, case 1 leaves showCanvas unset and case 2 leaves hideCanvas unset.
  // With one missing, both objects must keep their starting state: Show inactive, Hide active.
  for (int set = 0; set < 3; ++set) {
    SCOPED_TRACE(set);
    HeadlessEngine engine;
    GameObject* show = engine.Create("Show");
    GameObject* hide = engine.Create("Hide");
    show->SetActive(false);
    auto* swap = engine.Create("Button")->AddComponent<ButtonShowCanvas>();
    if (set != 1) swap->showCanvas = show;
    if (set != 2) swap->hideCanvas = hide;
    swap->OnShowHideCanvas();
    EXPECT_EQ(show->activeSelf(), set == 0);
    EXPECT_EQ(hide->activeSelf(), set != 0);
  }
}

TEST(SaveObjectTest, OnlyTheNewestTaggedObjectSurvivesALoad) {
  // Returns a scene builder that makes one tagged SaveObject named after the marker, so the name
  // tells which scene a survivor came from.
  auto build = [](const char* marker) {
    return [marker](Scene& s) {
      GameObject* go = s.CreateGameObject(marker);
      go->tag = "SaveObject";
      go->AddComponent<SaveObject>();
    };
  };
  HeadlessEngine engine(1, "First", build("FirstSave"));
  SceneManager::Register("Second", build("SecondSave"));
  SceneManager::Register("Plain", [](Scene&) {});
  engine.Steps(1);
  // "Plain" builds nothing, so a tagged object found afterwards must have been carried over.
  SceneManager::LoadSceneNow("Plain");
  engine.Steps(1);
  ASSERT_EQ(GameObject::FindGameObjectsWithTag("SaveObject").size(), 1u);  // kept across the load
  EXPECT_NE(GameObject::Find("FirstSave"), nullptr);
  SceneManager::LoadSceneNow("Second");
  engine.Steps(2);
  const auto tagged = GameObject::FindGameObjectsWithTag("SaveObject");
  ASSERT_EQ(tagged.size(), 1u);
  EXPECT_EQ(tagged[0]->name, "SecondSave");
  // The newcomer must not only replace the older object but also survive a load of its own.
  SceneManager::LoadSceneNow("Plain");
  engine.Steps(1);
  EXPECT_NE(GameObject::Find("SecondSave"), nullptr);
}

}  // namespace

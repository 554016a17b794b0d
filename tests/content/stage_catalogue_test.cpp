// The stage catalogue as the rest of the game reads it: every row is a scene that builds with
// the objects the game looks up by name, and a row alone puts its stage on the lobby and its
// title on the loading screen.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "content/content.h"
#include "content/stage_catalogue.h"
#include "fighter/create_player_single.h"
#include "frontend/load_scenes.h"
#include "platform/engine.h"
#include "platform/stored_settings.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "support/headless_engine.h"

namespace {

using Content::StageRow;

std::string TextOf(const char* object) {
  GameObject* go = GameObject::Find(object);
  Text* text = go ? go->GetComponent<Text>() : nullptr;
  return text ? text->text : "<no text on " + std::string(object) + ">";
}

TEST(StageCatalogue, RowsAreDistinctAndFoundByTheirSceneName) {
  std::set<std::string> scenes, buttons, titles;
  for (const StageRow& row : Content::Stages()) {
    SCOPED_TRACE(row.scene);
    EXPECT_TRUE(scenes.insert(row.scene).second);
    EXPECT_TRUE(buttons.insert(row.lobbyButton).second);
    EXPECT_TRUE(titles.insert(row.title).second);
    EXPECT_NE(row.buildArena, nullptr);
    EXPECT_EQ(Content::FindStage(row.scene), &row);
  }
  EXPECT_EQ(Content::FindStage("GameLobbySingle"), nullptr);
  EXPECT_EQ(Content::FindStage(""), nullptr);
  // The lobby's random button draws between these two.
  EXPECT_TRUE(scenes.count("ChallengeSingle1") && scenes.count("ChallengeSingle2"));
}

TEST(StageCatalogue, EveryStageBuildsWithTheObjectsTheGameLooksUpByName) {
  const char* named[] = {"LevelContent", "LevelManagerSingle", "Timer", "Light", "Role", "MainCamera",
                         "Crown", "Switch", "PlayArea", "Checkpoint", "AIManager", "BalanceManager",
                         "DownManager", "Joystick", "AttackButton", "StageName"};
  Content::RegisterAll();
  for (const StageRow& row : Content::Stages()) {
    SCOPED_TRACE(row.scene);
    HeadlessEngine engine;
    engine.Quiet();
    ASSERT_TRUE(SceneManager::Has(row.scene));
    ASSERT_TRUE(SceneManager::LoadSceneNow(row.scene));
    EXPECT_FALSE(engine.LogContains("failed to build"));
    engine.RunFrames(2);
    for (const char* name : named) EXPECT_NE(GameObject::Find(name), nullptr) << name;
    // The player's fighter and three AI fighters, each assembled on a rig.
    for (const char* name : {"Player1", "AI1", "AI2", "AI3"}) {
      GameObject* root = GameObject::Find(name);
      ASSERT_NE(root, nullptr) << name;
      auto* assembly = root->GetComponent<CreatePlayerSingle>();
      ASSERT_NE(assembly, nullptr) << name;
      EXPECT_NE(assembly->GetGamePlayer(), nullptr) << name;
    }
    EXPECT_EQ(GameObject::Find("Crown")->tag, "Crown");
    EXPECT_EQ(TextOf("StageName"), row.title);
  }
}

// A click on a lobby button as a player would make it: press and release over its middle.
void Click(HeadlessEngine& engine, const char* name) {
  GameObject* go = GameObject::Find(name);
  ASSERT_NE(go, nullptr) << name;
  const PixelRect r = go->GetComponent<RectTransform>()->ScreenRect();
  const Vector2 at(r.x + r.width / 2, r.y + r.height / 2);
  EventSystem::SimulatePointer(at, true);
  engine.RunFrames(1);
  EventSystem::SimulatePointer(at, false);
  engine.RunFrames(1);
}

TEST(StageCatalogue, ARowGivesTheLobbyItsButtonAndTheLoadingScreenItsTitle) {
  Content::RegisterAll();
  for (const StageRow& row : Content::Stages()) {
    SCOPED_TRACE(row.scene);
    HeadlessEngine engine;
    engine.Quiet();
    ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
    engine.RunFrames(3);
    EXPECT_EQ(TextOf((std::string(row.lobbyButton) + "Label").c_str()), row.title);
    Click(engine, row.lobbyButton);
    engine.RunSeconds(0.6f);  // the button's 0.5 s wait
    EXPECT_EQ(StoredSettings::GetString("levelString"), row.scene);
    ASSERT_EQ(SceneManager::GetActiveScene()->name(), "ToLoad1");
    EXPECT_EQ(TextOf("Stage"), row.title);
    engine.RunSeconds(1.5f);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), row.scene);
  }
}

}  // namespace

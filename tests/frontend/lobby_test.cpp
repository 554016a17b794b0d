#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/autopilot.h"
#include "content/content.h"
#include "platform/engine.h"
#include "platform/stored_settings.h"
#include "platform/time.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "support/headless_engine.h"

namespace {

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

TEST(LobbyTest, ChoosingAKindStoresItAndWritesTheRoleFile) {
  Content::RegisterAll();
  HeadlessEngine engine;
  engine.Quiet();
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
  engine.RunFrames(3);
  Click(engine, "ChooseRole");
  ASSERT_NE(GameObject::Find("KindBoxer"), nullptr);
  Click(engine, "KindBoxer");
  engine.RunFrames(3);
  EXPECT_EQ(StoredSettings::GetInt("RoleType", -1), 3);
  std::ifstream f(engine.dataDir() / "Data" / "Role.json", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ss.str(), "{\"roleType\":3}\n");
  Click(engine, "KindNinja");
  engine.RunFrames(3);
  EXPECT_EQ(StoredSettings::GetInt("RoleType", -1), 4);
}

TEST(LobbyTest, TheAutopilotPressesTheRandomStageButtonAfterTwoSeconds) {
  Content::RegisterAll();
  HeadlessEngine engine;
  engine.Quiet();
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
  Autopilot autopilot;
  Engine::onInput = [&autopilot] { autopilot.Frame(); };
  engine.RunSeconds(2.4f);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "GameLobbySingle");
  engine.RunSeconds(0.3f);  // the button's 0.5 s wait
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 1);
  const std::string stage = StoredSettings::GetString("levelString");
  EXPECT_TRUE(stage == "ChallengeSingle1" || stage == "ChallengeSingle2") << stage;
  engine.RunSeconds(1);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), stage);
  const auto& loads = SceneManager::LoadHistory();
  ASSERT_GE(loads.size(), 3u);
  EXPECT_EQ(loads[loads.size() - 2], "ToLoad1");
  Engine::onInput = nullptr;
}

}  // namespace

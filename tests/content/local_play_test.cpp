// 同屏对战 from the lobby: keys of two keyboard halves join as two seats, a seat's skill key
// changes its kind, and 开始 plays a stage with both humans seated and the rest AI.
#include <gtest/gtest.h>

#include "content/content.h"
#include "fighter/create_player_single.h"
#include "fighter/fighter_command_control.h"
#include "fighter/role_game.h"
#include "fighter/seats.h"
#include "frontend/local_play_join.h"
#include "platform/game_object.h"
#include "platform/input/input.h"
#include "support/headless_engine.h"

namespace {

void Tap(HeadlessEngine& engine, KeyCode key) {
  InputState::OnKey(key, true);
  engine.RunFrames(1);
  InputState::OnKey(key, false);
  engine.RunFrames(1);
}

// The lobby, then its 同屏对战 screen.
void OpenTheGathering(HeadlessEngine& engine) {
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
  engine.RunFrames(2);
  engine.Click("LocalPlay");
  engine.RunFrames(1);
}

TEST(LocalPlay, TwoKeyboardHalvesJoinAndPlayAStageAsTwoSeats) {
  Content::RegisterAll();
  HeadlessEngine engine(5);
  engine.Quiet();
  OpenTheGathering(engine);
  auto* join = FindObjectOfType<LocalPlayJoin>();
  ASSERT_TRUE(join);

  Tap(engine, KeyCode::J);  // not a join key
  EXPECT_TRUE(join->seats().empty());
  engine.Click("LocalPlayStart");  // one seat is not a match
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "GameLobbySingle");

  Tap(engine, KeyCode::G);
  Tap(engine, KeyCode::Period);
  Tap(engine, KeyCode::F);  // already in: no third seat
  ASSERT_EQ(join->seats().size(), 2u);
  EXPECT_EQ(join->seats()[0].device, "keys-left");
  EXPECT_EQ(join->seats()[1].device, "keys-right");
  const int kind = join->seats()[1].kind;
  Tap(engine, KeyCode::Slash);
  EXPECT_EQ(join->seats()[1].kind, (kind + 1) % kRoleTypeCount);

  engine.Click("LocalPlayStart");
  for (int i = 0; i < 600 && SceneManager::GetActiveScene()->name().rfind("Challenge", 0) != 0; ++i) engine.RunFrames(1);
  ASSERT_EQ(SceneManager::GetActiveScene()->name().rfind("Challenge", 0), 0u) << SceneManager::GetActiveScene()->name();
  engine.RunFrames(2);
  ASSERT_EQ(Seats::Count(), 2);
  EXPECT_EQ(Seats::Root(0)->name, "Player1");
  EXPECT_EQ(Seats::Root(1)->name, "Player2");
  EXPECT_EQ(Seats::Root(1)->GetComponent<CreatePlayerSingle>()->ValueId(), (kind + 1) % kRoleTypeCount);
  int ai = 0;
  for (GameObject* root : GameObject::FindGameObjectsWithTag("Player")) ai += !root->GetComponent<FighterCommandControl>();
  EXPECT_EQ(ai, 2);
  Seats::Clear();
}

// A game pad's B works the screen's 返回.
TEST(LocalPlay, APadsBGoesBackToTheMainScreen) {
  Content::RegisterAll();
  HeadlessEngine engine(5);
  engine.Quiet();
  OpenTheGathering(engine);
  ASSERT_TRUE(GameObject::Find("LocalPlayScreen"));
  InputState::OnPadButton(0, ControllerButton::B, true);
  engine.RunFrames(1);
  InputState::OnPadButton(0, ControllerButton::B, false);
  engine.RunFrames(1);
  EXPECT_FALSE(GameObject::Find("LocalPlayScreen"));
  EXPECT_TRUE(GameObject::Find("MainScreen"));
  InputState::Reset();
}

}  // namespace

// Seats on one screen: each human seat's commands move only its own fighter, its devices feed
// only its own commands, and a knock-down freezes only the fallen fighter's stick.
#include <gtest/gtest.h>

#include "combat/down_control_single.h"
#include "content/fighter_roots.h"
#include "fighter/create_player_single.h"
#include "fighter/fighter_command_control.h"
#include "fighter/my_joystick_pack.h"
#include "fighter/role_game.h"
#include "fighter/seats.h"
#include "frontend/key_controls.h"
#include "frontend/pad_controls.h"
#include "platform/engine.h"
#include "platform/input/input.h"
#include "support/brawl_floor.h"
#include "support/headless_engine.h"

namespace {

class SeatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BrawlFloor(engine);
    Seats::Clear();
    for (int i = 0; i < 2; ++i) {
      roots[i] = Content::SpawnFighterRoot(*engine.scene(), true, Vector3(i * 4.0f - 2, 0, 0));
      roots[i]->name = "Player" + std::to_string(i + 1);
      roots[i]->GetComponent<CreatePlayerSingle>()->seatKind = i;
      ASSERT_EQ(Seats::Add(roots[i]->GetComponent<FighterCommandControl>()), i);
    }
    // Each tick begins with the seats' commands, as in a run; the test ends each input frame.
    Engine::onInput = Seats::Tick;
    Ticks(2);
  }
  void TearDown() override {
    Engine::onInput = nullptr;
    Seats::SetSource(nullptr);
    Seats::Clear();
    InputState::Reset();
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      engine.RunFrames(1);
      InputState::BeginFrame();
    }
  }
  Vector3 Trunk(int i) const {
    GameObject* rig = roots[i]->GetComponent<CreatePlayerSingle>()->GetGamePlayer();
    return rig->GetComponent<RoleGame>()->body->transform()->position();
  }
  const FighterCommand& Applied(int i) const { return Seats::Fighter(i)->current(); }

  HeadlessEngine engine{3};
  GameObject* roots[2] = {};
  int jumps = 0;
};

TEST_F(SeatsTest, EachSeatsCommandsMoveOnlyItsFighterAndAKnockDownFreezesOnlyItsStick) {
  Seats::SetSource([](int seat, uint32_t, FighterCommand& c) {
    c = FighterCommand{};
    if (seat == 0) c.stickX = 1;  // seat 1 stands still
    return true;
  });
  const Vector3 a = Trunk(0), b = Trunk(1);
  Ticks(120);
  EXPECT_GT(Trunk(0).x - a.x, 0.5f);
  EXPECT_LT(Math::Distance(Trunk(1), b), 0.3f);

  // A skill's armed sphere against seat 1's chest knocks it down.
  ArmedSphereAtChest(engine, roots[1]);
  Ticks(3);
  ASSERT_EQ(roots[1]->GetComponent<DownControlSingle>()->Log(), 1);
  EXPECT_FALSE(roots[1]->GetComponent<MyJoystickPack>()->ifJoystick);
  EXPECT_TRUE(roots[0]->GetComponent<MyJoystickPack>()->ifJoystick) << "the other seat walks on";
  const Vector3 still = Trunk(0);
  Ticks(60);
  EXPECT_GT(Trunk(0).x - still.x, 0.3f);
}

TEST_F(SeatsTest, AKeyboardHalfAndAGamePadEachFeedTheirOwnSeat) {
  GameObject* devices = engine.Create("Devices");
  auto* keys = devices->AddComponent<KeyControls>();
  keys->seat = 0;
  keys->ownStick = true;
  keys->strikeKey = KeyCode::F;
  keys->jumpKey = KeyCode::G;
  keys->skillKey = KeyCode::H;
  auto* pad = devices->AddComponent<PadControls>();
  pad->seat = 1;
  pad->pad = 1;
  InputState::OnPadConnected(1, true);
  Ticks(1);

  InputState::OnKey(KeyCode::F, true);
  InputState::OnKey(KeyCode::D, true);
  Ticks(2);  // read in one tick's Update, applied at the next one's start
  EXPECT_TRUE(Applied(0).strike);
  EXPECT_NEAR(Applied(0).stickX, 1, 0.01f);
  EXPECT_FALSE(Applied(1).strike);
  EXPECT_EQ(Applied(1).stickX, 0);

  InputState::OnPadButton(1, ControllerButton::X, true);
  InputState::OnPadAxis(1, ControllerAxis::LeftY, 1);
  InputState::OnKey(KeyCode::F, false);
  Ticks(2);
  EXPECT_TRUE(Applied(1).strike);
  EXPECT_NEAR(Applied(1).stickZ, 1, 0.01f);
  EXPECT_FALSE(Applied(0).strike);

  // A tap quicker than a tick strikes for one tick all the same.
  InputState::OnPadButton(1, ControllerButton::X, false);
  Ticks(2);
  ASSERT_FALSE(Applied(1).strike);
  Seats::StrikeDown(1, true);
  Seats::StrikeDown(1, false);
  Ticks(1);
  EXPECT_TRUE(Applied(1).strike);
  Ticks(1);
  EXPECT_FALSE(Applied(1).strike);

  // A press counts in one tick only.
  InputState::OnPadButton(1, ControllerButton::A, true);
  Ticks(1);
  Seats::SetListener([&](int seat, const FighterCommand& c) {
    if (seat == 1 && c.jump) ++jumps;
  });
  Ticks(3);
  Seats::SetListener(nullptr);
  EXPECT_EQ(jumps, 1);
}

}  // namespace

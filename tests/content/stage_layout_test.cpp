// The two stages as a player meets them: the edges that are meant to hold a walking fighter
// hold it, and the name tags ride over their fighters.
#include <gtest/gtest.h>

#include <string>

#include "combat/volume_control_single.h"
#include "content/content.h"
#include "fighter/create_player_single.h"
#include "fighter/my_joystick_pack.h"
#include "fighter/role_game.h"
#include "match/name_tag_follow.h"
#include "platform/input/joystick.h"
#include "platform/render/camera.h"
#include "platform/render/text_mesh.h"
#include "support/headless_engine.h"

namespace {

GameObject* Trunk(GameObject* root) {
  GameObject* rig = root->GetComponent<CreatePlayerSingle>()->GetGamePlayer();
  return rig ? rig->GetComponent<RoleGame>()->body.Get() : nullptr;
}

// Loads a stage, lets its start sequence release movement and stills the AI fighters (their
// decisions stop; they stand where they spawned).
GameObject* OpenStage(HeadlessEngine& engine, const char* stage) {
  Content::RegisterAll();
  if (!SceneManager::LoadSceneNow(stage)) return nullptr;
  if (GameObject* ai = GameObject::Find("AIManager")) ai->SetActive(false);
  engine.RunSeconds(4.5f);
  return GameObject::Find("Player1");
}

// A trunk is moved by its transform when it walks, a few centimetres a step; thin rails and
// ropes let it through, and it walks off the stage.
TEST(StageEdges, AFighterWalkingIntoARailRopeOrHedgeStaysOnTheStage) {
  struct Case {
    const char* stage;
    const char* edge;
    Vector3 start;  // the trunk, over the floor
    Vector2 stick;  // world x, z
    float axisLimit;  // |trunk x| (stick along x) or |trunk z| (along z) stays below this
  };
  const Case cases[] = {
      {"ChallengeSingle1", "ring ropes, east", {3.2f, 0.9f, 1.5f}, {1, 0}, 7},
      {"ChallengeSingle1", "ring ropes, north", {1.5f, 0.9f, 3.2f}, {0, 1}, 7},
      {"ChallengeSingle2", "outer hedge, west", {-8.5f, 0.9f, -2.5f}, {-1, 0}, 11.5f},
      {"ChallengeSingle2", "outer hedge, south", {-6, 0.9f, -2}, {0, -1}, 4.5f},
      {"ChallengeSingle2", "bridge rail", {-1.5f, 0.9f, 0}, {0, 1}, 1.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stage) + ", " + c.edge);
    HeadlessEngine engine(5);
    engine.Quiet();
    GameObject* player = OpenStage(engine, c.stage);
    ASSERT_TRUE(player);
    GameObject* trunk = Trunk(player);
    ASSERT_TRUE(trunk);
    Joystick* stick = player->GetComponent<MyJoystickPack>()->joystick.Get();
    ASSERT_TRUE(stick);
    trunk->transform()->SetPosition(c.start);
    engine.RunSeconds(0.5f);
    stick->SetSimulated(c.stick.x, c.stick.y);
    engine.RunSeconds(6);
    const Vector3 at = trunk->transform()->position();
    EXPECT_TRUE(player->GetComponent<VolumeControlSingle>()->ifSurvival);
    EXPECT_GT(at.y, 0.3f);
    EXPECT_LT(std::abs(c.stick.x != 0 ? at.x : at.z), c.axisLimit);
  }
}

TEST(StageNameTags, ATagRidesOverItsFighterWithItsHealthAndGreysWhenTheFighterIsOut) {
  HeadlessEngine engine(2);
  engine.Quiet();
  GameObject* player = OpenStage(engine, "ChallengeSingle1");
  ASSERT_TRUE(player);
  TextMesh* tag = nullptr;
  for (TextMesh* t : GameObject::Find("Role")->GetComponentsInChildren<TextMesh>(true))
    if (t->text == "玩家") tag = t;
  ASSERT_TRUE(tag);
  GameObject* trunk = Trunk(player);
  ASSERT_TRUE(trunk);
  trunk->transform()->SetPosition(Vector3(2, 0.9f, -1));
  engine.RunSeconds(1);
  EXPECT_TRUE(tag->enabled());
  // Over the fighter as the view shows it (the layout places tags on the screen).
  Camera* cam = Camera::main();
  ASSERT_TRUE(cam);
  const Vector3 onScreen = cam->WorldToScreenPoint(tag->transform()->position());
  const Vector3 trunkOnScreen = cam->WorldToScreenPoint(trunk->transform()->position());
  EXPECT_NEAR(onScreen.x, trunkOnScreen.x, Camera::ScreenSize().x * 0.01f);
  EXPECT_GT(onScreen.y, trunkOnScreen.y + Camera::ScreenSize().y * 0.05f);
  EXPECT_NEAR(onScreen.z, trunkOnScreen.z, 1.0f);
  auto* follow = tag->GetComponent<NameTagFollow>();
  ASSERT_TRUE(follow->pips);
  EXPECT_TRUE(follow->pips->enabled());
  EXPECT_EQ(follow->pips->text, "■■■■■");
  EXPECT_FALSE(follow->dizzy->enabled());

  auto* volume = player->GetComponent<VolumeControlSingle>();
  volume->SetVolume(volume->sumVolume * 0.5f);
  engine.RunFrames(2);
  EXPECT_EQ(follow->pips->text, "■■■□□");

  volume->PlayerDemise();
  engine.RunFrames(2);
  EXPECT_TRUE(tag->enabled());
  EXPECT_EQ(tag->text, "玩家 出局");
  EXPECT_FALSE(follow->pips->enabled());
}

TEST(StageNameTags, PipsCountWhatIsLeftAndShowAnyHealthAtAll) {
  struct Case {
    float volume, sum;
    int filled;
  };
  const Case cases[] = {{5, 5, 5}, {4.99f, 5, 5}, {4, 5, 4}, {2.5f, 5, 3}, {0.1f, 5, 1}, {0, 5, 0}, {8, 10, 4}, {1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.volume) + " of " + std::to_string(c.sum));
    EXPECT_EQ(NameTagFollow::FilledPips(c.volume, c.sum), c.filled);
  }
}

}  // namespace

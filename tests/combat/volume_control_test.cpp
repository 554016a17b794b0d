/*
 * Checks how health falls, regenerates and ends in a demise, and how a reset reverses that. The
 * first fixture puts the health component alone on an object, so the numbers follow from damage
 * and timers. The second builds a complete fighter, because a demise reaches into its controls,
 * rig, materials, lights and broadcasts. Death is brought about by damage, by a direct call and by
 * a reset to dead.
 */
#include "ai/ai_trigger.h"
#include "combat_fixture.h"
#include "core/event_center.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/skinned_mesh_renderer.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_image.h"

namespace {

class VolumeTest : public CombatTest {
 protected:
  // Health alone on an object: no knock-down control, no rig.
  VolumeControlSingle* Lone(float sumVolume = 5) {
    BuildScope scope;
    auto* v = Make("Fighter")->AddComponent<VolumeControlSingle>();
    // Must be set before the first step, after which health is found full at this maximum.
    // Lone(100), one step and 50 damage leave 50.
    v->sumVolume = sumVolume;
    return v;
  }
};

TEST_F(VolumeTest, HealthStaysBetweenZeroAndTheMaximum) {
  struct Case {
    float start, damage, after;
    bool alive;
  };
  // Health of exactly 0 already counts as dead, and damage beyond what is left stops at 0: 1 - 3
  // gives 0, not -2.
  for (const Case& c : {Case{5, 1, 4, true}, Case{5, 3, 2, true}, Case{2, 2, 0, false}, Case{1, 3, 0, false}}) {
    // Packs both numbers into the trace, so a start of 5 with damage 3 shows as 53.
    SCOPED_TRACE(c.start * 10 + c.damage);
    VolumeControlSingle* v = Lone();
    Steps(1);
    v->SetVolume(c.start);
    v->ReduceVolume(c.damage);
    EXPECT_EQ(v->Volume(), c.after);
    EXPECT_EQ(v->ifSurvival, c.alive);
  }
  VolumeControlSingle* v = Lone();
  Seconds(30);  // a full fighter regenerating never goes over the top
  EXPECT_EQ(v->Volume(), 5);
  v->SetVolume(4.99f);
  // Long enough for one 0.7 s check. It must add at least the missing 0.01 and then cut the sum to
  // exactly 5.
  Seconds(0.75);
  EXPECT_EQ(v->Volume(), 5);
}

TEST_F(VolumeTest, EachHitPausesRegenerationFor2Seconds) {
  VolumeControlSingle* v = Lone(100);  // +1 per 0.7 s check
  Steps(1);
  v->ReduceVolume(50);  // t = 0
  // The checks at 0.7 s and 1.4 s fall inside the pause, so nothing has been added yet.
  Seconds(1.5);
  EXPECT_EQ(v->Volume(), 50);
  v->ReduceVolume(10);  // t = 1.5: its own timer, but the first one re-enables at t = 2
  EXPECT_EQ(v->Volume(), 40);
  Seconds(0.7);  // t = 2.2: checks at 2.1 (after the re-enable at 2.0)
  EXPECT_EQ(v->Volume(), 41);
}

TEST_F(VolumeTest, ASecondLifeStartsASecondRegenerationLoop) {
  VolumeControlSingle* v = Lone(100);
  Steps(1);
  // Resetting to alive starts a regeneration loop without ending one that is already running.
  v->ResetVolume(true);  // alive already: now two loops
  v->SetVolume(50);
  Seconds(1.45);  // two checks of each loop
  // Two loops with two checks each add 1 four times: 50 + 4 = 54.
  EXPECT_EQ(v->Volume(), 54);
}

TEST_F(VolumeTest, TheDeathMaterialIsTheSharedAsset) {
  Lone();
  Steps(1);
  ASSERT_TRUE(VolumeControlSingle::DeathMaterial());
  EXPECT_EQ(VolumeControlSingle::DeathMaterial()->name, "Role_H");
}

class DemiseTest : public CombatTest {
 protected:
  Fighter f;
  std::vector<std::string> broadcasts;
  CallBack<bool> lock, stick;

  // A fighter whose rig has the meshes the death material goes on.
  SkinnedMeshRenderer* skin = nullptr;
  void Build(bool player, bool meshes = true) {
    Ground();
    f = MakeFighter("Fighter", RoleType::Armor, Vector3(0), 0, player);
    // Rigs come with their skin as the rig root's first child and a mesh on the head.
    skin = f.rig->transform()->GetChild(0)->gameObject()->GetComponent<SkinnedMeshRenderer>();
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(f.rig->head->GetComponent<MeshRenderer>(), nullptr);
    // Takes away both renderers that the death material would go on, for the test of a failed
    // material change.
    if (!meshes) {
      Destroy(skin);
      Destroy(f.rig->head->GetComponent<MeshRenderer>());
    }
    // Both listeners write to the same list, so a test can also compare the order of the two
    // events.
    lock = [this](bool b) { broadcasts.push_back(std::string("IfLockPlayer ") + (b ? "true" : "false")); };
    stick = [this](bool b) { broadcasts.push_back(std::string("IfJoystickPack ") + (b ? "true" : "false")); };
    EventCenter::AddListener(EventTypes::IfLockPlayer, lock);
    EventCenter::AddListener(EventTypes::IfJoystickPack, stick);
    Steps(2);
  }
};

TEST_F(DemiseTest, ThePlayerDiesWithEverythingOffTheLightPulsedAndTheBodyPainted) {
  GameObject* sw = Make("Switch");
  auto* button = sw->AddComponent<Button>();
  auto* image = sw->AddComponent<UiImage>();
  // Switched off first, so that finding them enabled later proves the demise turned them on.
  button->SetEnabled(false);
  image->SetEnabled(false);
  auto* light = Make("Light")->AddComponent<Light>();
  light->intensity = 1.2f;
  auto* label = Make("Label")->AddComponent<Text>();
  Build(true);
  f.volume->text = label;

  f.volume->ReduceVolume(5);
  EXPECT_FALSE(f.volume->ifSurvival);
  EXPECT_EQ(label->text, "人物死亡False");
  EXPECT_TRUE(button->enabled());
  EXPECT_TRUE(image->enabled());
  EXPECT_FALSE(f.balance->ifBalance);
  EXPECT_FALSE(f.down->ifDown);
  EXPECT_FALSE(f.mobility->ifMove);
  EXPECT_FALSE(f.attack->ifAttack);
  EXPECT_FALSE(f.jumping->ifJumping);
  EXPECT_FALSE(f.skills->ifSkills);
  // The tags change, so lookups by the old ones, such as "PlayerBody", no longer find these parts.
  for (const Ref<GameObject>& p : {f.rig->body, f.rig->head, f.rig->chest}) EXPECT_EQ(p->tag, "Die");
  EXPECT_EQ(f.rig->body->layer(), Content::kFighterLayer);  // the demise leaves the layer
  EXPECT_EQ((std::vector<std::string>{"IfLockPlayer false", "IfJoystickPack false"}), broadcasts);
  EXPECT_EQ(skin->sharedMaterial(), VolumeControlSingle::DeathMaterial());
  EXPECT_EQ(f.rig->head->GetComponent<MeshRenderer>()->sharedMaterial(), VolumeControlSingle::DeathMaterial());
  EXPECT_FALSE(Logged("死亡材质切换失败！！！"));
  EXPECT_EQ(Telemetry::Events().back().type, "death");

  // The light: 0.5 s still, down to 0.8 by 0.01 a step, 0.5 s at the bottom, back up.
  Seconds(0.45);
  EXPECT_FLOAT_EQ(light->intensity, 1.2f);
  float lowest = light->intensity;
  // Going from 1.2 to 0.8 takes 40 steps of 0.01, and the rest at the bottom takes 25 steps of
  // 0.02 s. 200 steps leave ample room for the way back up.
  for (int i = 0; i < 200; ++i) {
    Steps(1);
    lowest = std::min(lowest, light->intensity);
  }
  // The tolerance is a little over one 0.01 step, since the fade may stop a step to either side of
  // its target.
  EXPECT_NEAR(lowest, 0.8f, 0.011f);
  EXPECT_NEAR(light->intensity, 1.2f, 0.011f);
}

TEST_F(DemiseTest, AnAIFighterDiesQuietly) {
  auto* light = Make("Light")->AddComponent<Light>();
  Build(false);
  auto* ai = f.root->AddComponent<AITrigger>();
  Steps(1);
  f.volume->PlayerDemise();
  EXPECT_TRUE(broadcasts.empty());
  EXPECT_FALSE(ai->enabled());
  EXPECT_EQ(f.rig->chest->tag, "Die");
  // Well past the 0.5 s a player's demise waits before dimming, so a pulse would show by now.
  Seconds(1.5);
  EXPECT_EQ(light->intensity, 1);
}

TEST_F(DemiseTest, AMissingMeshIsLoggedAndTheFighterIsDeadAllTheSame) {
  Build(false, false);
  // Resetting to dead runs the demise too, without any damage.
  f.volume->ResetVolume(false);
  EXPECT_TRUE(Logged("死亡材质切换失败！！！"));
  EXPECT_FALSE(f.volume->ifSurvival);
  // The tag is set in spite of the failed material change.
  EXPECT_EQ(f.rig->head->tag, "Die");
}

TEST_F(DemiseTest, WithoutAChosenRigTheDemiseStopsAfterTheControls) {
  Build(true);
  // The controls are switched off before the rig is needed. Without a rig the tags and broadcasts
  // that follow are left out, so the body keeps its own tag.
  f.assembly->gamePlayer = nullptr;
  f.volume->PlayerDemise();
  EXPECT_FALSE(f.attack->ifAttack);
  EXPECT_EQ(f.rig->body->tag, "PlayerBody");
  EXPECT_TRUE(broadcasts.empty());
}

TEST_F(DemiseTest, ResetBringsADeadFighterBackWithFullHealth) {
  Build(false);
  f.volume->ReduceVolume(5);
  f.volume->ResetVolume(true);
  EXPECT_TRUE(f.volume->ifSurvival);
  EXPECT_EQ(f.volume->Volume(), f.volume->sumVolume);
  // Covers two 0.7 s checks. Health has to be refilled before the first of them, or the fighter
  // would die again.
  Seconds(1.5);  // its new loop finds health above 0
  EXPECT_TRUE(f.volume->ifSurvival);
}

}  // namespace

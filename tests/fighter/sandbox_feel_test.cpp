// The fighters' feel, measured the way the headless report measures it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/fighter_report.h"
#include "content/content.h"
#include "core/event_center.h"
#include "fighter/balance_control_single.h"
#include "fighter/role_game.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene.h"
#include "platform/telemetry.h"

namespace {

// The sandbox's fighter kind follows the seed: seed 1 is a Chef, 2 a Doctor, ... 6 an Armor.
nlohmann::json RunSandbox(const std::string& scene, double seconds, unsigned long long seed = 1) {
  // Event listeners and the layer matrix are static and outlive a test, so both are reset before
  // the engine starts, and the listeners are cleared again after it stops.
  EventCenter::Clear();
  Physics::ResetLayerCollisionMatrix();
  Engine::Init({true, seed, ""});
  Content::RegisterAll();
  Telemetry::Clear();
  Debug::SetEcho(false);
  EXPECT_TRUE(SceneManager::LoadSceneNow(scene));
  // Measuring begins after the load, and the sampling hook is set only then, so the loading itself
  // adds no samples.
  FighterReportBegin();
  Engine::onFixedStepEnd = FighterReportSample;
  // Adding 0.5 before the cast rounds to the nearest frame instead of cutting down: 20 s gives
  // 1200 frames and 12 s gives 720.
  const int frames = static_cast<int>(seconds * 60 + 0.5);
  for (int i = 0; i < frames; ++i) Engine::Frame(1.0 / 60);
  nlohmann::json fighters = FighterReportJson();
  Engine::Shutdown();
  EventCenter::Clear();
  Debug::SetEcho(true);
  // A function that returns a value can't use ASSERT, so a wrong count is recorded here and the
  // run still hands back an object.
  EXPECT_EQ(fighters.size(), 1u);
  return fighters.empty() ? nlohmann::json::object() : fighters[0];
}

TEST(SandboxFeel, EveryKindStandsOnItsOwn) {
  for (unsigned long long seed = 1; seed <= 6; ++seed) {
    const nlohmann::json f = RunSandbox("SandboxStand", 20, seed);
    SCOPED_TRACE(f.value("kind", std::string("?")));
    EXPECT_GE(f["uprightFraction"].get<double>(), 0.95);
    EXPECT_LE(f["maxTiltDeg"].get<double>(), 45);
    EXPECT_LT(f["bodyTravel"].get<double>(), 2);
  }
}

TEST(SandboxFeel, WalksRoundACircleWithFootstepsOnlyOnTheGround) {
  const nlohmann::json f = RunSandbox("SandboxWalk", 20);
  // Over 20 s this asks for an average of 0.75 units a second, while the standing test allows less
  // than 2 in all.
  EXPECT_GE(f["bodyTravel"].get<double>(), 15);
  EXPECT_GE(f["uprightFraction"].get<double>(), 0.9);
  // Without enough footsteps the airborne count below would be zero for a fighter that never
  // steps.
  EXPECT_GT(f["footsteps"].get<int>(), 20);
  EXPECT_EQ(f["footstepsAirborne"].get<int>(), 0);
}

TEST(SandboxFeel, EveryJumpLiftsTheTrunk) {
  const nlohmann::json f = RunSandbox("SandboxJump", 20);
  EXPECT_GE(f["jumps"].get<int>(), 8);
  EXPECT_GE(f["minJumpRise"].get<double>(), 0.3);
  EXPECT_EQ(f["jumpsStartedInAir"].get<int>(), 0);
}

TEST(SandboxFeel, EverySwingIsAHardBlow) {
  const nlohmann::json f = RunSandbox("SandboxSwing", 12);
  // The loops below pass on an empty list, so the number of swings has to be settled first.
  ASSERT_GE(f["swings"].get<int>(), 7);
  for (double speed : f["swingPeakHandSpeeds"]) EXPECT_GT(speed, 1.6);
  for (double momentum : f["swingPeakHandMomenta"]) EXPECT_GE(momentum, 7);
  EXPECT_GE(f["uprightFraction"].get<double>(), 0.9);
}

// Felled the way a knock-down fells a fighter (balance off, limp legs, pushed over), then
// given its balance and legs back: the upright torque must lift it without flinging its limbs.
TEST(SandboxFeel, AFelledFighterGetsBackUp) {
  for (const Vector3& push : {Vector3(1, 0.3f, 0), Vector3(0, 0.3f, -1), Vector3(-0.7f, 0.3f, 0.7f)}) {
    EventCenter::Clear();
    Engine::Init({true, 4, ""});
    Content::RegisterAll();
    Debug::SetEcho(false);
    ASSERT_TRUE(SceneManager::LoadSceneNow("SandboxStand"));
    GameObject* root = GameObject::FindWithTag("Player");
    auto* balance = root->GetComponent<BalanceControlSingle>();
    RoleGame* rig = root->GetComponentInChildren<RoleGame>();
    float fastest = 0, lyingTilt = 0;
    // At 60 frames a second the push comes at 0.5 s, balance returns at 3.5 s, leg drive at 4.5 s
    // and the normal layer at 5.5 s. That leaves 4.5 s to settle.
    for (int frame = 0; frame < 60 * 10; ++frame) {
      if (frame == 30) {
        balance->ifBalance = false;
        for (const Ref<GameObject>& leg : {rig->leftLeg, rig->rightLeg}) RoleGame::SetHingeJointDrive(leg.Get(), 1, 0, 0);
        rig->SetRoleLayer(11);
        // Normalizing gives the three directions equal strength, and acceleration mode leaves mass
        // out of it. The push is applied in this one frame only.
        rig->body->GetComponent<Rigidbody>()->AddForce(Math::Normalize(push) * 600.f, ForceMode::Acceleration);
      }
      // Read on the last frame before balance returns. It only labels failures; nothing is
      // asserted about it.
      if (frame == 209) lyingTilt = balance->TrunkTilt();
      if (frame == 210) balance->ifBalance = true;
      if (frame == 270)
        for (const Ref<GameObject>& leg : {rig->leftLeg, rig->rightLeg})
          RoleGame::SetHingeJointDrive(leg.Get(), rig->_legHingeJointForce, 0, 0);
      if (frame == 330) rig->SetRoleLayer(rig->layerInt);
      Engine::Frame(1.0 / 60);
      // Sampled after every frame, so the speed limit covers the push and the fall as well as the
      // rise.
      for (Rigidbody* rb : root->GetComponentsInChildren<Rigidbody>()) fastest = std::max(fastest, Math::Magnitude(rb->velocity()));
    }
    SCOPED_TRACE(testing::Message() << "push " << push.x << "," << push.z << ", lying at " << lyingTilt);
    EXPECT_LT(fastest, 25);
    EXPECT_LT(balance->TrunkTilt(), 10);
    // A small tilt alone would accept an upright trunk sunk to the floor, so its height is checked
    // too.
    EXPECT_GT(rig->body->transform()->position().y, 0.8f);
    Engine::Shutdown();
    Debug::SetEcho(true);
  }
}

}  // namespace

// Fighter assembly: the draw that limits duplicate kinds, the wiring of a real fighter root, the
// player's stored kind, the start pose and the switch-off / switch-on of every control.
#include "fighter/create_player_single.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "ai/ai_trigger.h"
#include "ai/ai_trigger_object.h"
#include "combat/attack_control_single.h"
#include "combat/down_control_single.h"
#include "combat/jumping_control_single.h"
#include "combat/skill_manager.h"
#include "combat/skills_control_single.h"
#include "combat/volume_control_single.h"
#include "content/fighter_roots.h"
#include "core/if_collision.h"
#include "core/if_trigger.h"
#include "fighter/balance_control_single.h"
#include "fighter/mobility_control_single.h"
#include "fighter/role_game.h"
#include "frontend/start_sound.h"
#include "match/camera_follow_player.h"
#include "platform/debug.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/hinge_joint.h"
#include "platform/physics/rigidbody.h"
#include "platform/stored_settings.h"
#include "platform/telemetry.h"
#include "support/headless_engine.h"

namespace {

// A fighter root whose candidates are plain objects: enough for the draw.
CreatePlayerSingle* DrawingRoot(HeadlessEngine& engine, const std::string& name) {
  BuildScope scope;
  GameObject* root = engine.Create(name);
  root->tag = "Player";
  auto* assembly = root->AddComponent<CreatePlayerSingle>();
  // The candidate list is optional, so it has to be created before it can be filled; created but
  // empty is a state of its own.
  assembly->gameObjects.emplace();
  // All candidates begin switched on; the assembly's start then leaves a single active rig.
  for (int k = 0; k < kRoleTypeCount; ++k) assembly->gameObjects->emplace_back(engine.Create("Rig", root->transform()));
  return assembly;
}

// Candidates with a rig component (not started) naming a trunk: enough for the player's choice.
CreatePlayerSingle* PlayerRoot(HeadlessEngine& engine) {
  BuildScope scope;
  GameObject* root = engine.Create("Player1");
  root->tag = "Player";
  auto* assembly = root->AddComponent<CreatePlayerSingle>();
  assembly->ifAICreate = false;
  assembly->ifPlayerPrefs = true;
  assembly->gameObjects.emplace();
  for (int k = 0; k < kRoleTypeCount; ++k) {
    GameObject* rigRoot = engine.Create(RoleTypeName(static_cast<RoleType>(k)), root->transform());
    auto* rig = rigRoot->AddComponent<RoleGame>();
    // List index and kind coincide here, so a stored 4 finds entry 4. A test that wants a kind to
    // be missing changes roleType afterwards.
    rig->roleType = static_cast<RoleType>(k);
    rig->body = engine.Create("body", rigRoot->transform());
    rig->SetEnabled(false);
    assembly->gameObjects->emplace_back(rigRoot);
  }
  return assembly;
}

// Counts each rig's own switch, whatever the state of its parents. The optional list must exist
// and its entries must be alive.
int ActiveCandidates(const CreatePlayerSingle* assembly) {
  int n = 0;
  for (const Ref<GameObject>& rig : *assembly->gameObjects) n += rig->activeSelf();
  return n;
}

// Index 3 has one place and the other five indices two each, eleven in all, so eight fighters can
// be seated without breaking a limit. Thirty seeds vary the draws.
TEST(CreatePlayerSingle, DrawsKeepIndexThreeToOneFighterAndEveryOtherIndexToTwo) {
  for (unsigned long long seed = 1; seed <= 30; ++seed) {
    HeadlessEngine engine(seed);
    // Counters are looked up by object name, and AI0 to AI7 come back with each seed, so counts of
    // the previous seed must not linger.
    Telemetry::Clear();
    std::vector<CreatePlayerSingle*> roots;
    for (int i = 0; i < 8; ++i) roots.push_back(DrawingRoot(engine, "AI" + std::to_string(i)));
    engine.Steps(1);
    std::map<int, int> held;
    for (CreatePlayerSingle* r : roots) {
      ++held[r->valueId];
      EXPECT_EQ(ActiveCandidates(r), 1);
      EXPECT_EQ(r->GetGamePlayer(), (*r->gameObjects)[r->valueId].Get());
      // A hundred rejections would mean that the draw ended unchecked, and then the limits below
      // would not have to hold.
      EXPECT_EQ(Telemetry::Counter(r->gameObject()->name, "drawsRejected") >= 100, false);
    }
    EXPECT_LE(held[3], 1) << "seed " << seed;
    for (auto [index, count] : held) EXPECT_LE(count, 2) << "index " << index << " seed " << seed;
  }
}

// A fighter that finds no free index stops after a hundred rejections and still ends up with one
// active rig. The check below asks for at least two such fighters, since an unlucky one can also
// use up its draws while a place is left.
TEST(CreatePlayerSingle, WhenNoDrawCanBeAcceptedTheHundredAndFirstIsTakenUnchecked) {
  HeadlessEngine engine(4);
  Telemetry::Clear();
  std::vector<CreatePlayerSingle*> roots;
  for (int i = 0; i < 13; ++i) roots.push_back(DrawingRoot(engine, "AI" + std::to_string(i)));
  engine.Steps(1);
  int exhausted = 0;
  for (CreatePlayerSingle* r : roots) {
    const double rejected = Telemetry::Counter(r->gameObject()->name, "drawsRejected");
    EXPECT_LE(rejected, 100);
    exhausted += rejected == 100;
    EXPECT_EQ(ActiveCandidates(r), 1);
  }
  EXPECT_GE(exhausted, 2);  // eleven places for thirteen fighters
}

// Checks that the references on the root's controls lead to parts of the one rig that was switched
// on, except for noObjects, which covers all six candidates. A reference into an inactive rig
// would still be non-null, so identity is compared.
TEST(CreatePlayerSingle, AnAIFighterRootIsWiredToTheRigItDrew) {
  HeadlessEngine engine(9);
  GameObject* root = Content::SpawnFighterRoot(*engine.scene(), false, Vector3(0));
  engine.Steps(1);
  auto* assembly = root->GetComponent<CreatePlayerSingle>();
  ASSERT_TRUE(assembly->gameObjects);
  ASSERT_EQ(assembly->gameObjects->size(), 6u);
  GameObject* chosen = assembly->GetGamePlayer();
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen, (*assembly->gameObjects)[assembly->ValueId()].Get());
  EXPECT_EQ(ActiveCandidates(assembly), 1);
  auto* rig = chosen->GetComponent<RoleGame>();
  EXPECT_EQ(static_cast<int>(rig->roleType), assembly->valueId);  // rigs ordered by kind

  GameObject* body = rig->body.Get();
  auto* mobility = root->GetComponent<MobilityControlSingle>();
  EXPECT_EQ(mobility->game.Get(), body);
  EXPECT_EQ(mobility->leftHingeJoint.Get(), rig->leftLeg->GetComponent<HingeJoint>());
  EXPECT_EQ(mobility->rightHingeJoint.Get(), rig->rightLeg->GetComponent<HingeJoint>());
  EXPECT_EQ(root->GetComponent<BalanceControlSingle>()->game.Get(), body);
  auto* jumping = root->GetComponent<JumpingControlSingle>();
  EXPECT_EQ(jumping->game.Get(), body);
  ASSERT_EQ(jumping->ifCollisions.size(), 2u);
  EXPECT_EQ(jumping->ifCollisions[0].Get(), rig->leftLeg->GetComponent<IfCollision>());
  EXPECT_EQ(jumping->ifCollisions[1].Get(), rig->rightLeg->GetComponent<IfCollision>());
  auto* down = root->GetComponent<DownControlSingle>();
  EXPECT_EQ(down->roleGame.Get(), rig);
  EXPECT_EQ(down->games[0].Get(), rig->head.Get());
  EXPECT_EQ(down->games[1].Get(), rig->chest.Get());
  EXPECT_EQ(down->games[2].Get(), body);
  EXPECT_EQ(down->startSound.Get(), body->GetComponent<StartSound>());
  auto* attack = root->GetComponent<AttackControlSingle>();
  EXPECT_EQ(attack->roleGame.Get(), rig);
  EXPECT_EQ(attack->animator.Get(), rig->animator.Get());
  EXPECT_EQ(root->GetComponent<SkillsControlSingle>()->skillManager.Get(), chosen->GetComponent<SkillManager>());
  EXPECT_EQ(assembly->volumeSingle.Get(), root->GetComponent<VolumeControlSingle>());

  auto* ai = root->GetComponent<AITrigger>();
  auto* volumes = chosen->GetComponent<AITriggerObject>();
  EXPECT_EQ(ai->traceTrigger.Get(), volumes->traceObject->GetComponent<IfTrigger>());
  EXPECT_EQ(ai->attackTrigger.Get(), volumes->attackObject->GetComponent<IfTrigger>());
  EXPECT_EQ(ai->jumpingTrigger.Get(), volumes->jumpingObject->GetComponent<IfTrigger>());
  ASSERT_EQ(ai->noObjects->size(), 6u);  // every kind's trunk, chosen or not
  for (const Ref<GameObject>& candidate : *assembly->gameObjects)
    EXPECT_TRUE(AITrigger::IfContain(candidate->GetComponent<RoleGame>()->body.Get(), ai->noObjects));

  // Three parallel lists hold the start state, one index per part, with the rig itself first. With
  // unequal lengths an index could no longer be used across all three.
  ASSERT_TRUE(assembly->transformStarts);
  EXPECT_EQ((*assembly->transformStarts)[0].Get(), chosen);
  EXPECT_EQ(assembly->vector3Starts->size(), assembly->transformStarts->size());
  EXPECT_EQ(assembly->activeStarts->size(), assembly->transformStarts->size());
}

// One ResetPlayer argument drives all the controls. ifSurvival follows it too, though it is not
// one of the six switches, and switching on also leaves the volume at its full sum.
TEST(CreatePlayerSingle, SwitchingOffAndOnLeavesAllSixSwitchesTrueAndTheAIEnabled) {
  HeadlessEngine engine(2);
  engine.Quiet();
  GameObject* root = Content::SpawnFighterRoot(*engine.scene(), false, Vector3(0));
  engine.Steps(2);
  auto* assembly = root->GetComponent<CreatePlayerSingle>();
  auto* ai = root->GetComponent<AITrigger>();
  auto* balance = root->GetComponent<BalanceControlSingle>();
  auto* down = root->GetComponent<DownControlSingle>();
  auto* mobility = root->GetComponent<MobilityControlSingle>();
  auto* attack = root->GetComponent<AttackControlSingle>();
  auto* jumping = root->GetComponent<JumpingControlSingle>();
  auto* skills = root->GetComponent<SkillsControlSingle>();
  auto* volume = root->GetComponent<VolumeControlSingle>();
  auto switches = [&] {
    return std::vector<bool>{balance->ifBalance, down->ifDown, mobility->ifMove,
                             attack->ifAttack, jumping->ifJumping, skills->ifSkills};
  };

  assembly->ResetPlayer(false);
  EXPECT_EQ(switches(), std::vector<bool>(6, false));
  EXPECT_FALSE(ai->enabled());
  EXPECT_FALSE(volume->ifSurvival);
  // Two steps with everything off let the components run in that state, so switching on is tested
  // from there and not just as an immediate undo.
  engine.Steps(2);

  assembly->ResetPlayer(true);
  EXPECT_EQ(switches(), std::vector<bool>(6, true));
  EXPECT_TRUE(ai->enabled());
  EXPECT_TRUE(volume->ifSurvival);
  EXPECT_EQ(volume->Volume(), volume->SumVolume());
}

TEST(CreatePlayerSingle, ThePlayerTakesTheStoredKindAndTheCameraFollowsItsTrunk) {
  HeadlessEngine engine;
  // Has to be stored before the first step, because that is when the assembly makes its choice.
  StoredSettings::SetInt("RoleType", 4);
  auto* camera = engine.Create("CameraRig")->AddComponent<CameraFollowPlayer>();
  CreatePlayerSingle* assembly = PlayerRoot(engine);
  engine.Steps(1);
  EXPECT_EQ(assembly->valueId, 4);
  EXPECT_EQ(ActiveCandidates(assembly), 1);
  GameObject* chosen = (*assembly->gameObjects)[4].Get();
  EXPECT_TRUE(chosen->activeSelf());
  EXPECT_EQ(assembly->GetGamePlayer(), chosen);
  EXPECT_EQ(camera->followPlayer.Get(), chosen->GetComponent<RoleGame>()->body.Get());
  ASSERT_TRUE(assembly->transformStarts);
  EXPECT_EQ(assembly->transformStarts->size(), 2u);  // the rig and its trunk
}

TEST(CreatePlayerSingle, ChoicesThatFindNothingLeaveTheRigsAsTheRuleSays) {
  // In none of the cases is there a chosen rig or a recorded start pose. They differ in what
  // happens to the rigs: a search that fails leaves all six switched off, whereas without stored
  // preferences none is touched.
  struct Case {
    const char* what;
    int stored;
    bool prefs;
    bool emptyList;
    int activeAfter;
  } cases[] = {
      {"a stored kind whose rig is missing deactivates every rig", 2, true, false, 0},
      {"without stored preferences every rig stays as the scene left it", 2, false, false, 6},
      {"an empty candidate list does nothing", 2, true, true, 0},
  };
  for (const Case& c : cases) {
    HeadlessEngine engine;
    StoredSettings::SetInt("RoleType", c.stored);
    CreatePlayerSingle* assembly = PlayerRoot(engine);
    assembly->ifPlayerPrefs = c.prefs;
    // These changes must come before the first step. Relabelling candidate 2 leaves no rig of kind
    // 2 although entry 2 still exists, so the choice goes by roleType and not by list index.
    if (c.emptyList) assembly->gameObjects->clear();
    else if (c.prefs) (*assembly->gameObjects)[2]->GetComponent<RoleGame>()->roleType = RoleType::Armor;
    engine.Steps(1);
    EXPECT_EQ(assembly->GetGamePlayer(), nullptr) << c.what;
    EXPECT_FALSE(assembly->transformStarts) << c.what;
    if (!c.emptyList) {
      EXPECT_EQ(ActiveCandidates(assembly), c.activeAfter) << c.what;
    }
  }
}

// A damaged or hand-edited setting outside the six kinds still gives the player a fighter.
TEST(CreatePlayerSingle, AStoredKindOutOfRangePlaysTheFirstKindWithOneLine) {
  // Kinds run from 0 to 5, so -1 and 6 are the first values outside on either side; the extremes
  // of int would expose a range check that overflows.
  for (int stored : {-1, 6, 9, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(stored);
    HeadlessEngine engine;
    engine.Quiet();
    StoredSettings::SetInt("RoleType", stored);
    CreatePlayerSingle* assembly = PlayerRoot(engine);
    // Drops lines from the setup so that the count covers the first step alone.
    Debug::ClearLog();
    engine.Steps(1);
    EXPECT_EQ(assembly->valueId, 0);
    EXPECT_EQ(ActiveCandidates(assembly), 1);
    EXPECT_EQ(assembly->GetGamePlayer(), (*assembly->gameObjects)[0].Get());
    int lines = 0;
    // Looks for the quoted setting name, which leaves the rest of the message free to change.
    for (const std::string& line : Debug::Lines()) lines += line.find("\"RoleType\"") != std::string::npos;
    EXPECT_EQ(lines, 1);
  }
}

// The wiring stops at the missing entries and undoes nothing: the mobility control's game and the
// down control's roleGame are set earlier, so they keep the new rig. Reordering the wiring would
// change what survives.
TEST(CreatePlayerSingle, AFailedWiringIsLoggedAndWhatWasWiredBeforeStays) {
  HeadlessEngine engine(3);
  engine.Quiet();
  GameObject* root = Content::SpawnFighterRoot(*engine.scene(), false, Vector3(0));
  // Cleared between spawning and the first step, since the wiring runs in that step.
  root->GetComponent<DownControlSingle>()->games.clear();  // the designer forgot the three entries
  engine.Steps(1);
  EXPECT_EQ(engine.LogCount("切换角色失败！"), 1);
  auto* rig = root->GetComponent<CreatePlayerSingle>()->GetGamePlayer()->GetComponent<RoleGame>();
  EXPECT_EQ(root->GetComponent<MobilityControlSingle>()->game.Get(), rig->body.Get());
  EXPECT_EQ(root->GetComponent<DownControlSingle>()->roleGame.Get(), rig);
}

TEST(CreatePlayerSingle, TheRigGoesBackToItsStartPoseAtRest) {
  HeadlessEngine engine(5);
  GameObject* floor = engine.Create("Floor");
  floor->tag = "Floor";
  floor->transform()->SetPosition(Vector3(0, -0.5f, 0));
  // Centred at y = -0.5 and 1 m thick, the floor has its top at 0, the height at which the root is
  // spawned.
  floor->AddComponent<BoxCollider>()->size = Vector3(20, 1, 20);
  GameObject* root = Content::SpawnFighterRoot(*engine.scene(), false, Vector3(0));
  engine.Steps(1);
  auto* assembly = root->GetComponent<CreatePlayerSingle>();
  auto* rig = assembly->GetGamePlayer()->GetComponent<RoleGame>();
  // Finds the part in transformStarts and reads the local position at the same index of
  // vector3Starts. A part that was not recorded fails the test, and the zero vector just lets it
  // go on.
  auto recorded = [&](GameObject* part) {
    for (size_t i = 0; i < assembly->transformStarts->size(); ++i)
      if ((*assembly->transformStarts)[i].Get() == part) return (*assembly->vector3Starts)[i];
    ADD_FAILURE() << part->name << " not recorded";
    return Vector3(0);
  };
  const Vector3 start = recorded(rig->body.Get());
  const Vector3 headStart = recorded(rig->head.Get());
  // The pose was recorded during the step just run, so the trunk may already have moved a little,
  // but by less than 5 cm.
  EXPECT_LT(Math::Distance(rig->body->transform()->localPosition(), start), 0.05f);

  rig->body->GetComponent<Rigidbody>()->AddForce(Vector3(3000, 0, 0), ForceMode::Impulse);
  engine.Steps(30);
  // Asserted, since a rig that hardly moved would make the reset below prove nothing.
  ASSERT_GT(Math::Distance(rig->body->transform()->localPosition(), start), 0.5f);

  assembly->ResetPlayerGameObject();
  // Checked without a step in between, because the reset places the parts at once. The step
  // further down then shows that no leftover speed or joint force throws the trunk away again.
  EXPECT_TRUE(Math::ApproxEqual(rig->body->transform()->localPosition(), start));
  EXPECT_TRUE(Math::ApproxEqual(rig->head->transform()->localPosition(), headStart));
  EXPECT_EQ(rig->body->GetComponent<Rigidbody>()->velocity(), Vector3(0));
  engine.Steps(1);
  EXPECT_LT(Math::Distance(rig->body->transform()->localPosition(), start), 0.05f);
}

}  // namespace

// The camera follow and its view switch between living fighters, and the trailing of FollowObject.
#include <gtest/gtest.h>

#include <set>

#include "combat/volume_control_single.h"
#include "core/event_center.h"
#include "fighter/create_player_single.h"
#include "fighter/role_game.h"
#include "match/camera_follow_player.h"
#include "match/follow_object.h"
#include "support/headless_engine.h"

namespace {

// A fighter root with a current rig whose trunk the camera can follow; alive until told.
struct Fighter {
  GameObject* root = nullptr;
  GameObject* body = nullptr;
  VolumeControlSingle* volume = nullptr;

  // Builds the chain that leads from a fighter to its camera target: the root's CreatePlayerSingle
  // names the current rig, and the rig's RoleGame names the body. The camera therefore follows the
  // body, while the list of fighters holds roots. All pointers belong to the engine, so copying a
  // Fighter copies no objects.
  Fighter(HeadlessEngine& engine, const std::string& name, Vector3 at) {
    BuildScope scope;
    root = engine.Create(name);
    root->tag = "Player";
    GameObject* rigRoot = engine.Create("Rig", root->transform());
    auto* rig = rigRoot->AddComponent<RoleGame>();
    body = engine.Create("body", rigRoot->transform());
    body->transform()->SetPosition(at);
    rig->body = body;
    rig->SetEnabled(false);  // only its part names are read here
    auto* assembly = root->AddComponent<CreatePlayerSingle>();
    assembly->gamePlayer = rigRoot;
    volume = root->AddComponent<VolumeControlSingle>();
  }
};

struct ViewSwitch : ::testing::Test {
  // The fixed seed makes the random choice of a living fighter repeatable.
  HeadlessEngine engine{3};
  CameraFollowPlayer* camera = nullptr;
  std::vector<Fighter> fighters;

  void SetUp() override {
    engine.Quiet();
    camera = engine.Create("CameraRig")->AddComponent<CameraFollowPlayer>();
    // The growing list supplies the spacing, so A, B and C stand at x = 0, 3 and 6.
    for (const char* name : {"A", "B", "C"})
      fighters.emplace_back(engine, name, Vector3(static_cast<float>(fighters.size()) * 3, 1, 0));
    engine.Steps(1);
    // Tests start with an unlocked view, since a locked one refuses to switch.
    EventCenter::Broadcast(EventTypes::IfLockPlayer, false);
  }
  GameObject* Body(int i) const { return fighters[static_cast<size_t>(i)].body; }
  void Kill(int i) { fighters[static_cast<size_t>(i)].volume->ifSurvival = false; }
};

TEST_F(ViewSwitch, GoesToTheNextLivingFighterAndWrapsAround) {
  struct Case {
    // B to C is the plain step, C to A the wrap past the end, and A to B the step from the front.
    int from, to;
  } cases[] = {{1, 2}, {2, 0}, {0, 1}};
  for (const Case& c : cases) {
    camera->followPlayer = Body(c.from);
    camera->OnChangingViews();
    EXPECT_EQ(camera->followPlayer.Get(), Body(c.to)) << c.from;
  }
  // Each switch on an unlocked view writes this debug line once, so its count shows how many calls
  // got past the lock.
  EXPECT_EQ(engine.LogCount("kkkk"), 3);
  EXPECT_FALSE(camera->ifLockPlayer);
}

TEST_F(ViewSwitch, SkipsTheDeadAndCountsThem) {
  Kill(2);
  camera->followPlayer = Body(1);
  // The return value is the number of dead fighters in the list, here 1 for C.
  EXPECT_EQ(camera->ChangingViewsSingle(std::vector<Ref<GameObject>>{fighters[0].root, fighters[1].root,
                                                                     fighters[2].root}),
            1);
  EXPECT_EQ(camera->followPlayer.Get(), Body(0));  // C is dead: B's successor among the living is A
}

TEST_F(ViewSwitch, AFollowedFighterThatDiedGivesARandomLivingOne) {
  std::set<GameObject*> picked;
  // With two living fighters drawn evenly, forty rounds make it next to impossible to miss one of
  // them.
  for (int i = 0; i < 40; ++i) {
    fighters[1].volume->ifSurvival = true;
    Kill(1);
    camera->followPlayer = Body(1);
    camera->OnChangingViews();
    EXPECT_NE(camera->followPlayer.Get(), Body(1));
    picked.insert(camera->followPlayer.Get());
  }
  // Both living fighters have to turn up, and nobody else.
  EXPECT_EQ(picked, (std::set<GameObject*>{Body(0), Body(2)}));
}

TEST_F(ViewSwitch, WithEveryoneDeadNothingChangesAndSwitchingLocks) {
  for (int i = 0; i < 3; ++i) Kill(i);
  camera->followPlayer = Body(1);
  camera->OnChangingViews();
  EXPECT_EQ(camera->followPlayer.Get(), Body(1));
  // Finding nobody alive sets the lock, which is why the second call stops before the debug line
  // and the count stays at 1.
  EXPECT_TRUE(camera->ifLockPlayer);
  camera->OnChangingViews();  // locked: not even the debug line
  EXPECT_EQ(engine.LogCount("kkkk"), 1);
}

TEST_F(ViewSwitch, ALockedViewRefusesToSwitchButTheSearchStillRuns) {
  EventCenter::Broadcast(EventTypes::IfLockPlayer, true);
  camera->followPlayer = Body(0);
  camera->OnChangingViews();
  EXPECT_EQ(camera->followPlayer.Get(), Body(0));
  // The list is filled with all three fighters even though the lock prevents the switch.
  ASSERT_TRUE(camera->gameObjects);
  EXPECT_EQ(camera->gameObjects->size(), 3u);
  // A missing list counts as having no dead.
  EXPECT_EQ(camera->ChangingViewsSingle(std::nullopt), 0);
}

TEST_F(ViewSwitch, TheCameraObjectTakesTheFollowedPositionEachPhysicsStep) {
  EventCenter::Broadcast(EventTypes::SetFollowPlayer, Body(2));
  engine.Steps(1);
  EXPECT_EQ(camera->transform()->position(), Body(2)->transform()->position());
  Body(2)->transform()->SetPosition(Vector3(-4, 2, 7));
  engine.Steps(1);
  EXPECT_EQ(camera->transform()->position(), Vector3(-4, 2, 7));
  // The body is a descendant of the root and goes with it, which leaves the camera with a
  // reference to a destroyed object.
  Destroy(fighters[2].root);
  engine.Steps(2);  // the followed object is gone: the camera stays
  EXPECT_EQ(camera->transform()->position(), Vector3(-4, 2, 7));
}

struct Trail {
  GameObject* follower = nullptr;
  GameObject* leader = nullptr;
  FollowObject* follow = nullptr;
  // Both positions and the leader are set before the first step, because the follower takes its
  // offset from them when it starts.
  Trail(HeadlessEngine& engine, Vector3 followerAt, Vector3 leaderAt) {
    BuildScope scope;
    leader = engine.Create("Leader");
    leader->transform()->SetPosition(leaderAt);
    follower = engine.Create("Follower");
    follower->transform()->SetPosition(followerAt);
    follow = follower->AddComponent<FollowObject>();
    follow->followObject = leader;
  }
  Vector3 At() const { return follower->transform()->position(); }
};

TEST(FollowObject, ArrivesAfterTwentyStepsOfFiveHundredthsAndKeepsItsStartOffset) {
  HeadlessEngine engine;
  Trail t(engine, Vector3(0, 0, 2), Vector3(0, 0, 0));
  engine.Steps(1);
  // The offset is the follower's position minus the leader's at the start, and the aim is from
  // then on the leader's position plus this offset.
  EXPECT_EQ(t.follow->vector3, Vector3(0, 0, 2));
  t.leader->transform()->SetPosition(Vector3(1, 0, 0));  // the aim is now 1 away
  // Nineteen steps of 0.05 cover 0.95 and leave 0.05 to go; the twentieth arrives at (1, 0, 2).
  engine.Steps(19);
  EXPECT_NEAR(Math::Distance(t.At(), Vector3(1, 0, 2)), 0.05f, 1e-4f);
  engine.Steps(1);
  EXPECT_LT(Math::Distance(t.At(), Vector3(1, 0, 2)), 1e-5f);
}

TEST(FollowObject, FrozenAxesAndTheLeadersOwnPosition) {
  HeadlessEngine engine;
  Trail t(engine, Vector3(0, 0, 0), Vector3(0, 0, 0));
  // With ifFollow off the aim is the leader's own position, and ifNOY keeps the follower's y, so a
  // leader at (2, 3, 4) gives (2, 0, 4).
  t.follow->ifFollow = false;
  t.follow->ifNOY = true;
  // Fast enough to cover the whole way in one step, so the result shows the aim and not the
  // travel.
  t.follow->followSpeed = 10;
  engine.Steps(1);
  t.leader->transform()->SetPosition(Vector3(2, 3, 4));
  engine.Steps(1);
  EXPECT_EQ(t.At(), Vector3(2, 0, 4));
}

TEST(FollowObject, TheVerticalDeadBandIgnoresSmallRisesAndCatchesUpOnLargeOnes) {
  HeadlessEngine engine;
  Trail t(engine, Vector3(0, 0, 0), Vector3(0, 0, 0));
  t.follow->minFollowY = 0.5f;
  engine.Steps(1);
  // A rise of 0.4 stays inside the band of 0.5, so the follower does not move however many steps
  // pass.
  t.leader->transform()->SetPosition(Vector3(0, 0.4f, 0));
  engine.Steps(20);
  EXPECT_EQ(t.At().y, 0);

  t.leader->transform()->SetPosition(Vector3(0, 0.6f, 0));
  engine.Steps(1);
  // A gap of 0.6 exceeds the band and sets this flag, which keeps the climb going even after the
  // gap has shrunk below 0.5. It is cleared once the gap is down to 0.1, at y = 0.5.
  EXPECT_TRUE(t.follow->ifMinFollow);
  engine.Steps(40);
  EXPECT_NEAR(t.At().y, 0.5f, 1e-4f);  // climbs until within 0.1 of the leader
  EXPECT_FALSE(t.follow->ifMinFollow);

  // The band is measured from the follower's present height: 0.9 - 0.5 = 0.4.
  t.leader->transform()->SetPosition(Vector3(0, 0.9f, 0));  // 0.4 above again: ignored
  engine.Steps(20);
  EXPECT_NEAR(t.At().y, 0.5f, 1e-4f);
}

TEST(FollowObject, AnObjectGivenAfterStartKeepsTheZeroOffsetAndADisabledOneStays) {
  HeadlessEngine engine;
  Trail t(engine, Vector3(0, 0, 3), Vector3(0, 0, 0));
  // Without a leader at the start no offset is taken, so it stays zero and the follower later goes
  // to the leader itself, not to a point 3 behind it.
  t.follow->followObject = nullptr;
  engine.Steps(1);
  t.follow->followObject = t.leader;
  t.follow->followSpeed = 100;
  // Disabling the component has to stop the movement even though the leader and a high speed are
  // already set.
  t.follow->SetEnabled(false);
  engine.Steps(1);
  EXPECT_EQ(t.At(), Vector3(0, 0, 3));
  t.follow->SetEnabled(true);
  engine.Steps(1);
  EXPECT_EQ(t.At(), Vector3(0, 0, 0));
}

}  // namespace

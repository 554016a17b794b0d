/*
 * Checks what happens when something leaves the play area: a fighter dies, while a tagged prop is
 * announced as removed and its templates are announced again two seconds later. The fighter test
 * loads the real stages and lets physics carry the trunk out; the others build a small scene, one
 * of them calling PlayerRangeActivity directly. Prop announcements travel through EventCenter and
 * are recorded with their times by a listener component.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content.h"
#include "core/event_center.h"
#include "fighter/balance_control_single.h"
#include "match/ltem_object.h"
#include "match/player_range_activity.h"
#include "match_fixture.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/time.h"
#include "support/headless_engine.h"

namespace {

// Every fall off a stage ends in a death, whether the fighter was standing or knocked down
// (its parts then carry "Die" instead of "PlayerBody").
TEST(PlayAreaTest, FallingOffAStageAlwaysKills) {
  struct Case {
    const char* stage;
    bool knockedDown;
    Vector3 pastTheEdge;  // where the trunk is put: off the floor, still inside the volume
  };
  const Case cases[] = {{"ChallengeSingle1", false, {8.2f, 1.2f, 0}},
                        {"ChallengeSingle1", true, {0, 1.2f, -8.2f}},
                        {"ChallengeSingle2", false, {-9, 1.2f, 5.8f}},
                        {"ChallengeSingle2", true, {0, 1.2f, 2.2f}}};  // off the side of the bridge
  // Must come before the first LoadSceneNow, which looks the stages up by name.
  Content::RegisterAll();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stage) + (c.knockedDown ? " knocked down" : " standing"));
    HeadlessEngine engine(3);
    engine.Quiet();
    ASSERT_TRUE(SceneManager::LoadSceneNow(c.stage));
    // Gives the stage time to set up the fighter; the rig is looked up after this.
    engine.RunSeconds(1);
    GameObject* root = GameObject::Find("Player1");
    ASSERT_NE(root, nullptr);
    auto* volume = root->GetComponent<VolumeControlSingle>();
    GameObject* rigObject = root->GetComponent<CreatePlayerSingle>()->GetGamePlayer();
    ASSERT_NE(rigObject, nullptr);
    auto* rig = rigObject->GetComponent<RoleGame>();
    ASSERT_TRUE(volume->ifSurvival);
    if (c.knockedDown) {
      // Builds the knocked-down state by hand: the parts' tags, the rig's layer and the balance
      // switch are changed together.
      for (const Ref<GameObject>& part : {rig->body, rig->head, rig->chest}) part->tag = "Die";
      rig->SetRoleLayer(11);
      if (auto* balance = root->GetComponent<BalanceControlSingle>()) balance->ifBalance = false;
    }
    // The trunk is set down beside the floor and left to fall, so the death comes from leaving the
    // volume and not from the move itself.
    rig->body->transform()->SetPosition(c.pastTheEdge);
    engine.RunSeconds(3);
    EXPECT_FALSE(volume->ifSurvival);
    EXPECT_TRUE(engine.LogContains("死亡"));
  }
}

TEST(PlayAreaTest, APartOfAnInactiveRigNeverMatches) {
  HeadlessEngine engine;
  match_test::Fighter f = match_test::MakeFighter("F");
  // The spare part shares its root and its name with the live one, so the inactive rig is the
  // difference under test.
  GameObject* spare = engine.Create("SpareRig", f.root->transform());
  GameObject* sparePart = engine.Create("body", spare->transform());
  spare->SetActive(false);
  auto* area = engine.Create("PlayArea")->AddComponent<PlayerRangeActivity>();
  engine.Steps(1);
  area->RangeActivity(sparePart);
  EXPECT_TRUE(f.volume->ifSurvival);
  // The same call with the live part does kill, which shows that the first call was ignored
  // because of its part.
  area->RangeActivity(f.body);
  EXPECT_FALSE(f.volume->ifSurvival);
}

// Counts the removal and renewal announcements, with their times.
struct NetworkLog : Component {
  std::vector<float> removed, created;
  void Awake() override {
    // The callback's type argument has to match what is broadcast: a list of objects for removals,
    // a list of templates for renewals.
    EventCenter::AddListener(EventTypes::DestroyNetworkObjects, CallBack<std::vector<GameObject*>>::Of(this, &NetworkLog::Removed));
    EventCenter::AddListener(EventTypes::InitializeNetworkObjects, CallBack<std::vector<Prefab>>::Of(this, &NetworkLog::Created));
  }
  void OnDestroy() override {
    EventCenter::RemoveListener(EventTypes::DestroyNetworkObjects, CallBack<std::vector<GameObject*>>::Of(this, &NetworkLog::Removed));
    EventCenter::RemoveListener(EventTypes::InitializeNetworkObjects, CallBack<std::vector<Prefab>>::Of(this, &NetworkLog::Created));
  }
  void Removed(std::vector<GameObject*> objects) {
    // A failed ASSERT leaves just this handler, before objects[0] is read and before the time is
    // recorded; the test then fails on the missing entry as well.
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->name, "Crate");
    removed.push_back(Time::time);
  }
  void Created(std::vector<Prefab> templates) {
    ASSERT_EQ(templates.size(), 1u);
    created.push_back(Time::time);
  }
  bool WantsUpdate() const override { return false; }
};

TEST(PlayAreaTest, APropThatFallsOutIsAnnouncedAndEachMatchingTemplateRenewedTwoSecondsLater) {
  HeadlessEngine engine;
  NetworkLog* log = nullptr;
  {
    BuildScope scope;
    log = engine.Create("Log")->AddComponent<NetworkLog>();
    GameObject* templates = engine.Create("Templates");
    std::vector<Ref<LtemObject>> entries;
    // Two of the three templates carry the crate's key, so two renewals are expected and none for
    // the barrel.
    for (const char* key : {"Crate", "Barrel", "Crate"}) {
      auto* entry = templates->AddComponent<LtemObject>();
      entry->key = key;
      // The build function is empty because the test looks at the announcement, not at a new
      // crate.
      entry->GamePrefab = Prefab{key, [](GameObject*) {}};
      entries.emplace_back(entry);
    }
    GameObject* area = engine.Create("PlayArea");
    auto* box = area->AddComponent<BoxCollider>();
    // The volume reaches 2 m below its centre, where the crate starts.
    box->size = Vector3(4);
    box->isTrigger = true;
    auto* activity = area->AddComponent<PlayerRangeActivity>();
    activity->playerTag = "PlayerBody";
    activity->tagList = std::vector<std::string>{"Prop"};
    activity->ltemObjects = entries;
    GameObject* crate = engine.Create("Crate");
    crate->tag = "Prop";
    crate->AddComponent<BoxCollider>()->size = Vector3(0.5f);
    crate->AddComponent<Rigidbody>();
    crate->AddComponent<LtemObject>()->key = "Crate";
  }
  engine.RunSeconds(1.5f);  // 2 m down takes about 0.65 s
  ASSERT_EQ(log->removed.size(), 1u);
  EXPECT_TRUE(log->created.empty());
  const float left = log->removed[0];
  // Times are measured from the recorded exit: nothing at 1.9 s, both renewals by 2.2 s.
  engine.RunSeconds(left + 1.9f - Time::time);
  EXPECT_TRUE(log->created.empty());
  engine.RunSeconds(0.3f);
  ASSERT_EQ(log->created.size(), 2u);
  EXPECT_NEAR(log->created[0] - left, 2, 0.05f);
  // Compared exactly, since both renewals are sent in the same frame.
  EXPECT_EQ(log->created[0], log->created[1]);
  EXPECT_EQ(log->removed.size(), 1u);  // the crate is not re-announced while it falls on
}

}  // namespace

// The trigger-volume sensor with real bodies moving in and out of a volume.
#include "core/if_trigger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "support/headless_engine.h"

namespace {

// X positions for MoveTo. The 4 m volume reaches from -2 to 2, so 0 lies inside, while a ball of
// radius 0.3 at 20 is far from touching it.
constexpr float kInside = 0, kOutside = 20;

// A static volume of 4 m at the origin with a sensor; designer values set by `setup`.
IfTrigger* Volume(HeadlessEngine& engine, const std::function<void(IfTrigger*)>& setup = nullptr) {
  // The setup callback runs while this scope is still open and before a test steps the engine, so
  // values such as tagList and noGame are in place ahead of the sensor's first callback.
  BuildScope scope;
  GameObject* go = engine.Create("Volume");
  auto* box = go->AddComponent<BoxCollider>();
  box->size = Vector3(4);
  box->isTrigger = true;
  auto* sensor = go->AddComponent<IfTrigger>();
  if (setup) setup(sensor);
  return sensor;
}

// A floating kinematic ball, moved in and out by its transform.
GameObject* Ball(HeadlessEngine& engine, const std::string& name, const std::string& tag = "Untagged",
                 Transform* parent = nullptr) {
  GameObject* go = engine.Create(name, parent);
  go->tag = tag;
  // This is a world position, so a ball created under a parent also waits outside the volume until
  // a test moves it.
  go->transform()->SetPosition(Vector3(kOutside, 0, 0));
  go->AddComponent<SphereCollider>()->radius = 0.3f;
  go->AddComponent<Rigidbody>()->isKinematic = true;
  return go;
}

void MoveTo(GameObject* go, float x) { go->transform()->SetPosition(Vector3(x, 0, 0)); }

// Follows one ball through entering, staying and leaving. The flag and the object change in the
// step of the event, whereas the list is filled by the occupied callback, which first comes one
// step later.
TEST(IfTrigger, EnterSetsTheFlagAtOnceAndTheListTakesTheObjectOnceFromItsFirstOccupiedCallback) {
  HeadlessEngine engine;
  IfTrigger* sensor = Volume(engine);
  sensor->triggerObjectList.emplace_back(sensor->gameObject());  // whatever the scene put there is dropped
  GameObject* ball = Ball(engine, "Ball");
  engine.Steps(1);
  EXPECT_TRUE(sensor->GetTriggerObjectList().empty());

  MoveTo(ball, kInside);
  engine.Steps(1);  // enter
  EXPECT_TRUE(sensor->ifTrigger);
  EXPECT_EQ(sensor->GetTriggerObject(), ball);
  EXPECT_TRUE(sensor->triggerObjectList.empty());
  engine.Steps(10);  // occupied every step
  ASSERT_EQ(sensor->triggerObjectList.size(), 1u);
  EXPECT_EQ(sensor->triggerObjectList[0].Get(), ball);
  // Comparing addresses shows that the getter hands out the sensor's own list and not a copy, so a
  // caller sees later changes.
  EXPECT_EQ(&sensor->GetTriggerObjectList(), &sensor->triggerObjectList);

  MoveTo(ball, kOutside);
  engine.Steps(1);
  EXPECT_FALSE(sensor->ifTrigger);
  EXPECT_EQ(sensor->GetTriggerObject(), nullptr);
  EXPECT_TRUE(sensor->triggerObjectList.empty());
}

// A leave clears the flag and the object whoever is still inside, while the list loses just the
// one that left. With b remaining, the flag is false for a step until b's next callback raises it
// and makes b the object.
TEST(IfTrigger, OneOfTwoOccupantsLeaves) {
  HeadlessEngine engine;
  IfTrigger* sensor = Volume(engine);
  GameObject* a = Ball(engine, "A");
  GameObject* b = Ball(engine, "B");
  MoveTo(a, -1);
  MoveTo(b, 1);
  engine.Steps(3);
  ASSERT_EQ(sensor->triggerObjectList.size(), 2u);

  MoveTo(a, kOutside);
  engine.Steps(1);
  EXPECT_FALSE(sensor->ifTrigger);
  EXPECT_EQ(sensor->GetTriggerObject(), nullptr);
  ASSERT_EQ(sensor->triggerObjectList.size(), 1u);
  EXPECT_EQ(sensor->triggerObjectList[0].Get(), b);
  engine.Steps(1);  // b's next occupied callback
  EXPECT_TRUE(sensor->ifTrigger);
  EXPECT_EQ(sensor->GetTriggerObject(), b);
}

TEST(IfTrigger, AdmissionByTagList) {
  struct Case {
    const char* name;
    // Absence has two levels: a missing list puts no limit on tags, while a list that exists but
    // is empty refuses them all. A missing entry inside a list stops the search, so later entries
    // are not compared.
    std::optional<IfTrigger::TagList> tags;
    bool admitted;
  };
  const Case cases[] = {
      {"no list admits every tag", std::nullopt, true},
      {"empty list admits nothing", IfTrigger::TagList{}, false},
      {"listed tag", IfTrigger::TagList{"Weapon", "PlayerBody"}, true},
      {"tags compare exactly", IfTrigger::TagList{"playerbody", "PlayerBody "}, false},
      {"an absent entry ends the comparison", IfTrigger::TagList{"Weapon", std::nullopt, "PlayerBody"}, false},
      {"a match before an absent entry", IfTrigger::TagList{"PlayerBody", std::nullopt}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessEngine engine;
    IfTrigger* sensor = Volume(engine, [&](IfTrigger* s) { s->tagList = c.tags; });
    GameObject* ball = Ball(engine, "Ball", "PlayerBody");
    MoveTo(ball, kInside);
    engine.Steps(3);
    EXPECT_EQ(sensor->ifTrigger, c.admitted);
    EXPECT_EQ(sensor->triggerObjectList.size(), c.admitted ? 1u : 0u);
  }
}

TEST(IfTrigger, ABodyOnAParentDoesNotCountForIfRigidbody) {
  for (bool ifRigidbody : {true, false}) {
    SCOPED_TRACE(ifRigidbody);
    HeadlessEngine engine;
    IfTrigger* sensor = Volume(engine, [&](IfTrigger* s) { s->ifRigidbody = ifRigidbody; });
    GameObject* carrier = Ball(engine, "Carrier");
    GameObject* part = engine.Create("Part", carrier->transform());
    // The part hangs 5 m above its carrier. With the carrier at y = -5 the part sits at the
    // origin, and the carrier, whose top is at -4.7, stays below the volume's lower face at -2.
    part->transform()->SetLocalPosition(Vector3(0, 5, 0));
    part->AddComponent<SphereCollider>()->radius = 0.3f;
    // Only the part enters the volume.
    carrier->transform()->SetPosition(Vector3(0, -5, 0));
    engine.Steps(3);
    const auto& list = sensor->triggerObjectList;
    // The part has a collider but no Rigidbody of its own, and the carrier's does not satisfy
    // ifRigidbody. Without that condition the listed object is the part itself, not the carrier
    // that owns the body.
    EXPECT_EQ(std::find(list.begin(), list.end(), Ref<GameObject>(part)) != list.end(), !ifRigidbody);
  }
}

// An occupant that joins the excluded rig while inside stays listed: the exclusion also covers its
// leave, so the entry is not removed when the object goes to x = 20.
TEST(IfTrigger, ExcludesTheActivePartOfNoGameFromTheNextCallbackOn) {
  HeadlessEngine engine;
  GameObject* fighter = engine.Create("Fighter");
  IfTrigger* sensor = Volume(engine, [&](IfTrigger* s) { s->noGame = fighter; });
  GameObject* own = Ball(engine, "Own", "Untagged", fighter->transform());
  GameObject* stranger = Ball(engine, "Stranger");
  MoveTo(own, -1);
  MoveTo(stranger, 1);
  engine.Steps(3);
  ASSERT_EQ(sensor->triggerObjectList.size(), 1u);
  EXPECT_EQ(sensor->triggerObjectList[0].Get(), stranger);

  // Moved under the fighter after start: excluded from the next callback on.
  stranger->transform()->SetParent(fighter->transform());
  engine.Steps(1);
  MoveTo(stranger, kOutside);
  engine.Steps(1);
  ASSERT_EQ(sensor->triggerObjectList.size(), 1u);  // its leave was not admitted either
  EXPECT_EQ(sensor->triggerObjectList[0].Get(), stranger);
}

// The exclusion list is kept between callbacks: every change of the rig's active hierarchy
// after start must still reach it by the next callback.
TEST(IfTrigger, TheExclusionListFollowsChangesOfTheRig) {
  // A case arranges the hierarchy, lets the sensor run for three steps, applies its change while
  // the part is still at x = 20, and then moves the part in. Whether the part gets listed shows
  // which hierarchy the sensor went by.
  struct Case {
    const char* name;
    // Builds the part to test, before start, under the fighter (or not); returns it.
    std::function<GameObject*(HeadlessEngine&, GameObject* fighter)> build;
    // The change after start, before the part enters the volume.
    std::function<void(HeadlessEngine&, GameObject* fighter, GameObject* part)> change;
    bool admitted;
  };
  auto ownPart = [](HeadlessEngine& e, GameObject* fighter) { return Ball(e, "Part", "Untagged", fighter->transform()); };
  auto inactiveOwnPart = [](HeadlessEngine& e, GameObject* fighter) {
    GameObject* part = Ball(e, "Part", "Untagged", fighter->transform());
    part->SetActive(false);
    return part;
  };
  // The hand is itself switched on but inactive through its arm. Switching on the arm brings the
  // hand into the active rig without touching the hand, so the change has to be noticed further
  // up.
  auto underSwitchedOffArm = [](HeadlessEngine& e, GameObject* fighter) {
    GameObject* arm = e.Create("Arm", fighter->transform());
    arm->SetActive(false);
    return Ball(e, "Hand", "Untagged", arm->transform());
  };
  auto stranger = [](HeadlessEngine& e, GameObject*) { return Ball(e, "Part"); };
  auto nothing = [](HeadlessEngine&, GameObject*, GameObject*) {};
  const Case cases[] = {
      {"an own part", ownPart, nothing, false},
      {"a stranger", stranger, nothing, true},
      {"an own part taken out of the rig", ownPart,
       [](HeadlessEngine&, GameObject*, GameObject* part) { part->transform()->SetParent(nullptr); }, true},
      {"an own part switched on after start", inactiveOwnPart,
       [](HeadlessEngine&, GameObject*, GameObject* part) { part->SetActive(true); }, false},
      {"a hand whose arm is switched on after start", underSwitchedOffArm,
       [](HeadlessEngine&, GameObject*, GameObject* hand) { hand->transform()->parent()->gameObject()->SetActive(true); },
       false},
      {"a stranger taken into the rig, deep down", stranger,
       [](HeadlessEngine& e, GameObject* fighter, GameObject* part) {
         // The part ends three levels below the fighter, so looking at the fighter's direct
         // children would miss it.
         GameObject* arm = e.Create("Arm", fighter->transform());
         part->transform()->SetParent(e.Create("Forearm", arm->transform())->transform());
       },
       false},
      {"a stranger whose former place in the rig was destroyed", stranger,
       [](HeadlessEngine&, GameObject* fighter, GameObject*) { Destroy(fighter->transform()->GetChild(0)->gameObject()); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessEngine engine;
    GameObject* fighter = engine.Create("Fighter");
    // Gives the last case something to destroy: the part there is a stranger, so Shoulder is the
    // fighter's child 0.
    engine.Create("Shoulder", fighter->transform());
    IfTrigger* sensor = Volume(engine, [&](IfTrigger* s) { s->noGame = fighter; });
    GameObject* part = c.build(engine, fighter);
    // Because the witness is inside from before the change, the sensor has already used its
    // exclusion list with the old hierarchy. Without it the list would first be needed after the
    // change, and a stale one would go unnoticed.
    GameObject* witness = Ball(engine, "Witness");  // asks the sensor every step
    MoveTo(witness, 1);
    engine.Steps(3);
    c.change(engine, fighter, part);
    engine.Steps(1);
    MoveTo(part, -1);
    engine.Steps(3);
    const auto& list = sensor->triggerObjectList;
    EXPECT_EQ(std::find(list.begin(), list.end(), Ref<GameObject>(part)) != list.end(), c.admitted);
    EXPECT_NE(std::find(list.begin(), list.end(), Ref<GameObject>(witness)), list.end());
  }
}

// With noGame unset the sensor does not fall back on its own hierarchy: a child of the volume is
// listed like a stranger. The contact sensor differs here, as it ignores its own parts that were
// present at start.
TEST(IfTrigger, WithoutNoGameNothingIsExcluded) {
  HeadlessEngine engine;
  IfTrigger* open = Volume(engine);
  GameObject* own = Ball(engine, "Own", "Untagged", open->transform());
  MoveTo(own, kInside);
  engine.Steps(2);
  ASSERT_EQ(open->triggerObjectList.size(), 1u);
  EXPECT_EQ(open->triggerObjectList[0].Get(), own);
}

// Destroying an occupant works like a leave: its entry goes within one step and b's is kept. The
// flag and the object are checked a step later, once b has had another occupied callback.
TEST(IfTrigger, ADestroyedOccupantLeavesTheList) {
  HeadlessEngine engine;
  IfTrigger* sensor = Volume(engine);
  GameObject* a = Ball(engine, "A");
  GameObject* b = Ball(engine, "B");
  MoveTo(a, -1);
  MoveTo(b, 1);
  engine.Steps(3);
  ASSERT_EQ(sensor->triggerObjectList.size(), 2u);
  Destroy(a);
  engine.Steps(1);
  ASSERT_EQ(sensor->triggerObjectList.size(), 1u);
  EXPECT_EQ(sensor->triggerObjectList[0].Get(), b);
  engine.Steps(1);
  EXPECT_TRUE(sensor->ifTrigger);
  EXPECT_EQ(sensor->GetTriggerObject(), b);
}

}  // namespace

/*
 * Checks how a rig inside a selection volume becomes the recorded kind, and how a fallen rig is
 * scattered anew. The volume's flag chooses the destination: the stored settings when true,
 * Role.json when false. Those tests place rigs inside or outside the volume and step the engine so
 * the overlap is noticed. The scatter test builds a rig from seven parts and lowers its body to
 * either side of the limit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/event_center.h"
#include "fighter/random_create.h"
#include "fighter/role_game.h"
#include "fighter/role_trigger.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/stored_settings.h"
#include "support/headless_engine.h"

namespace {

// The lobby's arrangement: a selection volume, and displayed rigs whose roots carry a small
// kinematic trigger box so the volume sees them.
class RoleChoiceTest : public HeadlessEngineTest {
 protected:
  RoleTrigger* Volume(bool ifPlayerPrefs) {
    GameObject* go = engine.Create("RoleTrigger");
    auto* box = go->AddComponent<BoxCollider>();
    box->isTrigger = true;
    // The box reaches 1 unit from the origin along each axis, so rigs at 5 are outside and those
    // at 0 or 0.3 inside.
    box->size = Vector3(2);
    auto* trigger = go->AddComponent<RoleTrigger>();
    trigger->ifPlayerPrefs = ifPlayerPrefs;
    return trigger;
  }
  RoleGame* Rig(RoleType kind, Vector3 at) {
    GameObject* go = engine.Create(std::string("Rig") + RoleTypeName(kind));
    go->transform()->SetPosition(at);
    auto* rb = go->AddComponent<Rigidbody>();
    // A kinematic body does not fall, so the rig stays where the test puts it.
    rb->isKinematic = true;
    go->AddComponent<BoxCollider>()->size = Vector3(0.5f);
    auto* rig = go->AddComponent<RoleGame>();
    rig->roleType = kind;
    return rig;
  }
  std::filesystem::path RoleFile() const { return engine.dataDir() / "Data" / "Role.json"; }
  std::string ReadRoleFile() const {
    std::ifstream f(RoleFile(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
};

TEST_F(RoleChoiceTest, TheRoleFileHoldsTheLastKindSeenAndIsWrittenOnlyWhenItWouldChange) {
  Volume(false);
  RoleGame* boxer = Rig(RoleType::Boxer, {5, 0, 0});
  engine.Steps(3);
  EXPECT_FALSE(std::filesystem::exists(RoleFile()));  // nothing seen yet
  boxer->transform()->SetPosition({0, 0, 0});
  engine.Steps(3);
  EXPECT_EQ(ReadRoleFile(), "{\"roleType\":3}\n");

  // Unchanged content is not written again, frame after frame.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  // The file is dated an hour back, so any rewrite would show as a newer time without the test
  // having to wait.
  std::filesystem::last_write_time(RoleFile(), old);
  engine.Steps(10);
  EXPECT_EQ(std::filesystem::last_write_time(RoleFile()), old);

  // Changed or removed behind its back, it is put right at the next frame.
  { std::ofstream(RoleFile(), std::ios::trunc) << "{\"roleType\":0}\n"; }
  // The temporary stream closes at the end of its statement, so the altered text is on disk before
  // this step.
  engine.Steps(1);
  EXPECT_EQ(ReadRoleFile(), "{\"roleType\":3}\n");
  std::filesystem::remove(RoleFile());
  engine.Steps(1);
  EXPECT_EQ(ReadRoleFile(), "{\"roleType\":3}\n");
  // With the flag off, the kind goes to the file alone.
  EXPECT_FALSE(StoredSettings::HasKey("RoleType"));
}

TEST_F(RoleChoiceTest, TheStoredKindFollowsTheRigSeenLastAndNoFileIsTouched) {
  Volume(true);
  RoleGame* ninja = Rig(RoleType::Ninja, {5, 0, 0});
  RoleGame* armor = Rig(RoleType::Armor, {-5, 0, 0});
  engine.Steps(3);
  EXPECT_FALSE(StoredSettings::HasKey("RoleType"));
  ninja->transform()->SetPosition({0, 0, 0.3f});
  engine.Steps(3);
  EXPECT_EQ(StoredSettings::GetInt("RoleType", -1), 4);
  armor->transform()->SetPosition({0, 0, -0.3f});  // the ninja stays inside
  engine.Steps(1);
  // The count is taken after one step, when armor's arrival has been recorded, so the next three
  // steps must add nothing.
  const int writes = StoredSettings::WriteCount();
  engine.Steps(3);
  // Both rigs are inside and equally far from the centre, so the later arrival decides: 5 replaces
  // 4.
  EXPECT_EQ(StoredSettings::GetInt("RoleType", -1), 5);
  EXPECT_EQ(StoredSettings::WriteCount(), writes);  // the same value is not written again
  EXPECT_FALSE(std::filesystem::exists(RoleFile()));
}

TEST_F(RoleChoiceTest, TheSaveRoleEventRecordsAtOnce) {
  RoleTrigger* trigger = Volume(false);
  // The rig is far outside and no step is run, so the kind can only come from this assignment and
  // the write must happen within the broadcast.
  trigger->roleGame = Rig(RoleType::Doctor, {9, 0, 0});
  EventCenter::Broadcast(EventTypes::SaveRole);
  EXPECT_EQ(ReadRoleFile(), "{\"roleType\":1}\n");
}

TEST(RandomCreateTest, ARigThatDropsBelowTheLineIsScatteredAgain) {
  struct Case {
    float bodyHeight;
    bool moved;
  };
  // The limit itself still counts as high enough: -1.6 leaves the rig alone, -1.61 scatters it.
  for (const Case c : {Case{-1.6f, false}, Case{-1.61f, true}}) {
    SCOPED_TRACE(c.bodyHeight);
    // A fixed seed makes the scatter repeatable, and each case gets an engine of its own.
    HeadlessEngine engine(7);
    GameObject* spot = engine.Create("Spot");
    // The spot is away from the origin, so a scatter measured in world space would fail the local
    // limit of 3.
    spot->transform()->SetPosition({10, 0, 0});
    GameObject* rigObject = engine.Create("Rig", spot->transform());
    auto* rig = rigObject->AddComponent<RoleGame>();
    const char* names[] = {"head", "chest", "body", "leftLeg", "rightLeg", "lefthand", "righthand"};
    std::vector<GameObject*> parts;
    for (int i = 0; i < 7; ++i) {
      parts.push_back(engine.Create(names[i], rigObject->transform()));
      // Heights run from 0.1 for the head to 0.7 for the right hand, all different, so parts
      // restored in the wrong order would be noticed.
      parts.back()->transform()->SetLocalPosition({0, 0.1f * static_cast<float>(i + 1), 0});
    }
    rig->head = parts[0];
    rig->chest = parts[1];
    rig->body = parts[2];
    rig->leftLeg = parts[3];
    rig->rightLeg = parts[4];
    rig->lefthand = parts[5];
    rig->righthand = parts[6];
    auto* scatter = spot->AddComponent<RandomCreate>();
    // The rig must be complete and assigned before the first step, which records the part
    // positions and makes the first scatter.
    scatter->roleGame = rig;
    engine.Steps(1);
    const Vector3 first = rigObject->transform()->localPosition();
    EXPECT_EQ(first.y, 0);
    EXPECT_LE(std::abs(first.x), 3);
    EXPECT_LE(std::abs(first.z), 3);
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(scatter->roleGames[i].y, 0.1f * static_cast<float>(i + 1));

    // Only the body's height differs between the cases; the hand is displaced in both to see
    // whether the whole rig is restored.
    parts[2]->transform()->SetLocalPosition({0.5f, c.bodyHeight, 0});
    parts[5]->transform()->SetLocalPosition({2, 2, 2});
    engine.Steps(1);
    // Exact comparison is intended: an untouched rig keeps precisely the same position.
    const bool moved = rigObject->transform()->localPosition() != first;
    EXPECT_EQ(moved, c.moved);
    if (c.moved) {
      // The body is the third part, so it returns to 0.3, and the hand's x goes from 2 back to 0.
      EXPECT_FLOAT_EQ(parts[2]->transform()->localPosition().y, 0.3f);  // parts back where they started
      EXPECT_FLOAT_EQ(parts[5]->transform()->localPosition().x, 0);
    }
  }
}

}  // namespace

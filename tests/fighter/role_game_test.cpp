#include <cfloat>
#include <cmath>

#include "content/rig_templates.h"
#include "fighter/role_game.h"
#include "fighter_fixture.h"
#include "platform/physics/configurable_joint.h"
#include "platform/physics/hinge_joint.h"

namespace {

class RoleGameTest : public FighterTest {
 protected:
  RoleGame* rig = nullptr;
  GameObject* rigRoot = nullptr;

  void BuildChef() {
    rigRoot = Content::BuildRig(RoleType::Chef, nullptr);
    rig = rigRoot->GetComponent<RoleGame>();
    ASSERT_NE(rig, nullptr);
  }
  static ConfigurableJoint* Joint(const Ref<GameObject>& part) { return part->GetComponent<ConfigurableJoint>(); }
};

TEST(RoleGameConstant, MaxDriveForceIsTwoStepsBelowTheLargestFloat) {
  EXPECT_EQ(static_cast<double>(RoleGame::_maxDriveForce), 3.4028230607370965e38);
  EXPECT_EQ(RoleGame::_maxDriveForce, std::nextafter(std::nextafter(FLT_MAX, 0.f), 0.f));
  EXPECT_NE(RoleGame::_maxDriveForce, FLT_MAX);
}

TEST_F(RoleGameTest, StartGivesEveryPartTheSharedTuning) {
  BuildChef();
  // Spoil what the designer left, as a model would; start must override it.
  rig->body->GetComponent<Rigidbody>()->mass = 1;
  rig->head->GetComponent<ConfigurableJoint>()->lowAngularXLimit.limit = 5;
  Steps(1);

  ASSERT_TRUE(rig->leftForeArm && rig->rightForeArm && rig->leftArm && rig->rightArm);
  EXPECT_EQ(rig->leftForeArm->name, "leftForeArm");
  EXPECT_EQ(rig->rightArm->name, "rightArm");

  struct MassRow {
    Ref<GameObject> part;
    float mass, drag, angularDrag;
  };
  for (const MassRow& row : std::vector<MassRow>{{rig->head, 5, 0, 0.1f},
                                                 {rig->chest, 5, 0.3f, 0.3f},
                                                 {rig->body, 60, 2, 0.3f},
                                                 {rig->leftLeg, 5, 0.3f, 0.3f},
                                                 {rig->rightLeg, 5, 0.3f, 0.3f},
                                                 {rig->lefthand, 2, 0.3f, 0.3f},
                                                 {rig->righthand, 2, 0.3f, 0.3f},
                                                 {rig->leftForeArm, 1, 0.3f, 0.3f},
                                                 {rig->rightForeArm, 1, 0.3f, 0.3f},
                                                 {rig->leftArm, 1, 0.3f, 0.3f},
                                                 {rig->rightArm, 1, 0.3f, 0.3f}}) {
    auto* rb = row.part->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr) << row.part->name;
    EXPECT_EQ(rb->mass, row.mass) << row.part->name;
    EXPECT_EQ(rb->drag, row.drag) << row.part->name;
    EXPECT_EQ(rb->angularDrag, row.angularDrag) << row.part->name;
  }

  struct DriveRow {
    Ref<GameObject> part;
    float spring;
  };
  for (const DriveRow& row : std::vector<DriveRow>{{rig->head, 40},
                                                   {rig->chest, 100},
                                                   {rig->lefthand, 100},
                                                   {rig->righthand, 100},
                                                   {rig->leftForeArm, 5},
                                                   {rig->rightForeArm, 5},
                                                   {rig->leftArm, 3},
                                                   {rig->rightArm, 3}}) {
    ConfigurableJoint* j = Joint(row.part);
    ASSERT_NE(j, nullptr) << row.part->name;
    for (const JointDrive& d : {j->angularXDrive, j->angularYZDrive}) {
      EXPECT_EQ(d.positionSpring, row.spring) << row.part->name;
      EXPECT_EQ(d.positionDamper, 0) << row.part->name;
      EXPECT_EQ(d.maximumForce, RoleGame::_maxDriveForce) << row.part->name;
    }
    EXPECT_TRUE(Math::IsZero(j->targetRotation)) << row.part->name;
  }

  struct LimitRow {
    Ref<GameObject> part;
    ConfigurableJointMotion x, y, z;
    Vector3 axis;
    float low, high, ly, lz;
  };
  using M = ConfigurableJointMotion;
  for (const LimitRow& row : std::vector<LimitRow>{
           {rig->head, M::Limited, M::Limited, M::Limited, {1, 0, 0}, -130, 90, 100, 90},
           {rig->leftForeArm, M::Limited, M::Limited, M::Locked, {1, 0, 0}, -60, 100, 120, 10},
           {rig->rightForeArm, M::Limited, M::Limited, M::Locked, {1, 0, 0}, -60, 100, 120, 10},
           {rig->leftArm, M::Limited, M::Limited, M::Limited, {0, 0, 1}, -40, 120, 150, 110},
           {rig->rightArm, M::Limited, M::Limited, M::Limited, {0, 0, -1}, -40, 120, 150, 110}}) {
    ConfigurableJoint* j = Joint(row.part);
    EXPECT_EQ(j->angularXMotion, row.x) << row.part->name;
    EXPECT_EQ(j->angularYMotion, row.y) << row.part->name;
    EXPECT_EQ(j->angularZMotion, row.z) << row.part->name;
    EXPECT_EQ(j->axis, row.axis) << row.part->name;
    EXPECT_EQ(j->lowAngularXLimit.limit, row.low) << row.part->name;
    EXPECT_EQ(j->highAngularXLimit.limit, row.high) << row.part->name;
    EXPECT_EQ(j->angularYLimit.limit, row.ly) << row.part->name;
    EXPECT_EQ(j->angularZLimit.limit, row.lz) << row.part->name;
  }

  for (const Ref<GameObject>& leg : {rig->leftLeg, rig->rightLeg}) {
    auto* hinge = leg->GetComponent<HingeJoint>();
    EXPECT_EQ(hinge->spring.spring, 3000);
    EXPECT_EQ(hinge->spring.damper, 0);
    EXPECT_EQ(hinge->spring.targetPosition, 0);
  }

  const auto& parts = rig->roleParts;
  ASSERT_EQ(parts.size(), 7u);
  const Ref<GameObject> expected[] = {rig->head, rig->chest, rig->body, rig->leftLeg, rig->rightLeg, rig->lefthand,
                                      rig->righthand};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(parts[i].Get(), expected[i].Get()) << i;
}

TEST_F(RoleGameTest, PartListKeepsALongListAndReplacesAShortOne) {
  BuildChef();
  Steps(1);
  GameObject* extra = Make("extra");
  rig->roleParts.assign(9, Ref<GameObject>());
  rig->roleParts[7] = extra;
  const auto* before = rig->roleParts.data();
  auto& kept = rig->GetGameObjectLists();
  EXPECT_EQ(&kept, &rig->roleParts);
  EXPECT_EQ(kept.data(), before);  // the same storage: nothing was rebuilt
  ASSERT_EQ(kept.size(), 9u);
  EXPECT_EQ(kept[0].Get(), rig->head.Get());
  EXPECT_EQ(kept[6].Get(), rig->righthand.Get());
  EXPECT_EQ(kept[7].Get(), extra);
  EXPECT_FALSE(kept[8]);

  rig->roleParts.assign(6, Ref<GameObject>(extra));
  auto& fresh = rig->GetGameObjectLists();
  ASSERT_EQ(fresh.size(), 7u);
  EXPECT_EQ(fresh[5].Get(), rig->lefthand.Get());
}

TEST_F(RoleGameTest, SetRoleLayerMovesOnlyTheSetParts) {
  BuildChef();
  Steps(1);
  GameObject* head = rig->head.Get();
  rig->head = nullptr;  // a missing part is skipped
  Transform* hat = head->transform()->Find("decoration");  // the chef's toque
  ASSERT_NE(hat, nullptr);
  GameObject* pose = rigRoot->transform()->Find("Pose")->gameObject();
  rig->SetRoleLayer(11);
  for (const Ref<GameObject>* part : {&rig->body, &rig->chest, &rig->lefthand, &rig->righthand, &rig->leftForeArm,
                                      &rig->rightForeArm, &rig->leftArm, &rig->rightArm, &rig->leftLeg, &rig->rightLeg})
    EXPECT_EQ((*part)->layer(), 11) << (*part)->name;
  EXPECT_EQ(head->layer(), Content::kFighterLayer);
  EXPECT_EQ(rigRoot->layer(), 0);
  EXPECT_EQ(pose->layer(), 0);
  EXPECT_EQ(hat->gameObject()->layer(), 0);
}

TEST_F(RoleGameTest, StaticOperationsSkipMissingPartsAndComponents) {
  GameObject* bare = Make("bare");
  RoleGame::SetRigidbody(nullptr, 1, 1, 1);
  RoleGame::SetRigidbody(bare, 1, 1, 1);
  RoleGame::SetHingeJointDrive(nullptr, 1, 1, 1);
  RoleGame::SetHingeJointDrive(bare, 1, 1, 1);
  RoleGame::SetJointTargetRotation(nullptr, Math::Identity());
  RoleGame::SetJointTargetRotation(bare, Math::Identity());
  RoleGame::SetJointXYZDrive(bare, 1, 1, 1);
  EXPECT_TRUE(Debug::Lines().empty());
  // Callers must pass a part here; a missing one is reported instead of crashing the caller.
  RoleGame::SetJointXYZDrive(nullptr, 1, 1, 1);
  EXPECT_EQ(Debug::Lines().size(), 1u);
  EXPECT_EQ(bare->components().size(), 0u);
}

TEST_F(RoleGameTest, SetJointLimitHandRestoresTheArmLimits) {
  BuildChef();
  Steps(1);
  ConfigurableJoint* upper = Joint(rig->rightArm);
  ConfigurableJoint* fore = Joint(rig->rightForeArm);
  upper->angularYMotion = ConfigurableJointMotion::Free;
  upper->lowAngularXLimit.limit = 0;
  fore->angularZMotion = ConfigurableJointMotion::Free;
  rig->SetJointLimitHand(rig->righthand.Get(), true);
  EXPECT_EQ(upper->axis, Vector3(0, 0, 1));
  EXPECT_EQ(upper->lowAngularXLimit.limit, -40);
  EXPECT_EQ(upper->angularYMotion, ConfigurableJointMotion::Free);  // motions of the upper arm stay
  EXPECT_EQ(fore->angularZMotion, ConfigurableJointMotion::Locked);
  rig->SetJointLimitHand(rig->righthand.Get(), false);
  EXPECT_EQ(upper->axis, Vector3(0, 0, -1));
}

}  // namespace

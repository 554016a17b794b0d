/*
 * Checks that physical joints follow a wanted pose, from the conversion of one local rotation into
 * a joint target up to both arms of a built rig. The first fixture works on single joints and
 * segments, comparing target values or running physics until the segment arrives. The second
 * builds a boxer whose "Pose" child is a second skeleton; the tests turn its parts by hand and
 * read what the follower does to the physical arms. Followers mostly act during a frame, so a test
 * poses, steps and then reads.
 */
#include "content/rig_templates.h"
#include "fighter/configurable_joint_extensions.h"
#include "fighter/copy_joint_rotation.h"
#include "fighter/copy_rotation.h"
#include "fighter/copy_rotation_manager.h"
#include "fighter/joint_rotation_manager.h"
#include "fighter/role_game.h"
#include "fighter_fixture.h"
#include "platform/anim/animator.h"
#include "platform/physics/configurable_joint.h"

namespace {

// Logged compares whole lines, so this text has to match to the last character, including the
// trailing spaces.
const char* const kLocalMessage =
    "SetTargetRotationLocal不应该用于在世界空间中配置的关节。 对于世界空间关节，使用SetTargetRotation。  ";

class PoseFollowingTest : public FighterTest {
 protected:
  // A joint on a free segment hanging from a fixed anchor body, gravity off.
  ConfigurableJoint* Segment(const Vector3& axis, const Vector3& secondary, const Quaternion& localRotation) {
    BuildScope scope;
    GameObject* anchor = Make("anchor", Vector3(0, 3, 0));
    anchor->AddComponent<Rigidbody>()->isKinematic = true;
    anchor->AddComponent<BoxCollider>()->size = Vector3(0.2f);
    GameObject* seg = Make("segment", Vector3(0, 2.8f, 0), anchor->transform());
    seg->transform()->SetLocalRotation(localRotation);
    auto* rb = seg->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->mass = 1;
    auto* capsule = seg->AddComponent<CapsuleCollider>();
    capsule->radius = 0.05f;
    capsule->height = 0.3f;
    // Half the height below the origin, so the capsule runs from y = -0.3 to 0 and the segment
    // turns about its upper end.
    capsule->center = Vector3(0, -0.15f, 0);
    auto* j = seg->AddComponent<ConfigurableJoint>();
    j->connectedBody = anchor->GetComponent<Rigidbody>();
    j->axis = axis;
    j->secondaryAxis = secondary;
    // With the three linear axes locked the drive can only turn the segment, not pull it off its
    // anchor.
    j->xMotion = j->yMotion = j->zMotion = ConfigurableJointMotion::Locked;
    JointDrive stiff;
    // Gravity is off, so this spring has no steady load to hold and the segment can come to rest
    // close to the target.
    stiff.positionSpring = 2000;
    stiff.positionDamper = 20;
    j->angularXDrive = j->angularYZDrive = stiff;
    return j;
  }
};

TEST_F(PoseFollowingTest, TargetAtTheStartRotationIsTheIdentity) {
  // Three angles other than zero, so a conversion that ignores the start rotation cannot pass by
  // symmetry.
  const Quaternion start = Math::Euler(20, -35, 70);
  // The pairs cover a negative axis and a slanted one of unit length (0.36 + 0.64 = 1) besides the
  // plain ones.
  for (const auto& axes : std::vector<std::pair<Vector3, Vector3>>{
           {{1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}}, {{0.6f, 0.8f, 0}, {0, 0, 1}}}) {
    BuildScope scope;
    auto* j = Make("j")->AddComponent<ConfigurableJoint>();
    j->axis = axes.first;
    j->secondaryAxis = axes.second;
    ConfigurableJointExtensions::SetTargetRotationLocal(j, start, start);
    EXPECT_LT(Math::Angle(j->targetRotation, Math::Identity()), 0.01f);
    // A conversion that returned the identity for every input would pass the check above; this one
    // catches it.
    ConfigurableJointExtensions::SetTargetRotationLocal(j, Math::Euler(0, 40, 0), start);
    EXPECT_GT(Math::Angle(j->targetRotation, Math::Identity()), 10.f);
  }
  EXPECT_TRUE(Debug::Lines().empty());
}

TEST_F(PoseFollowingTest, WorldSpaceJointIsReportedAndStillDriven) {
  BuildScope scope;
  auto* j = Make("j")->AddComponent<ConfigurableJoint>();
  j->configuredInWorldSpace = true;
  ConfigurableJointExtensions::SetTargetRotationLocal(j, Math::Euler(0, 0, 30), Math::Identity());
  EXPECT_TRUE(Logged(kLocalMessage));
  // The start is the identity, so the target must turn by the same 30 degrees. Only the size is
  // compared, not the axis.
  EXPECT_NEAR(Math::Angle(j->targetRotation, Math::Identity()), 30, 0.01f);
}

// The conversion and the joint's drive agree: the segment ends up in the wanted local rotation.
TEST_F(PoseFollowingTest, DriveBringsTheSegmentToTheWantedLocalRotation) {
  struct Case {
    Vector3 axis, secondary;
    Quaternion start, wanted;
  };
  // The last two cases start from a rotated pose, where confusing the wanted rotation with the
  // change from the start would show.
  for (const Case& c : {Case{{1, 0, 0}, {0, 1, 0}, Math::Identity(), Math::Euler(-60, 0, 0)},
                        Case{{0, 0, 1}, {0, 1, 0}, Math::Identity(), Math::Euler(-70, 30, 0)},
                        Case{{0, 0, -1}, {0, 1, 0}, Math::Euler(0, 0, 20), Math::Euler(-50, -30, 10)},
                        Case{{1, 0, 0}, {0, 0, 1}, Math::Euler(10, 20, 0), Math::Euler(40, 0, -20)}}) {
    ConfigurableJoint* j = Segment(c.axis, c.secondary, c.start);
    Steps(1);  // connect at the start pose
    ConfigurableJointExtensions::SetTargetRotationLocal(j, c.wanted, c.start);
    // Time for the drive to swing the segment over and for the damper to calm it; the remaining
    // error may be up to 3 degrees.
    Seconds(1.5);
    EXPECT_LT(Math::Angle(j->transform()->localRotation(), c.wanted), 3.f)
        << "axis " << c.axis.x << "," << c.axis.y << "," << c.axis.z;
    // Each case builds its anchor and segment at the same place, so the scene is loaded afresh to
    // clear those of the previous case.
    SceneManager::LoadSceneNow("FighterTestScene");
  }
}

class RigFollowingTest : public FighterTest {
 protected:
  RoleGame* rig = nullptr;
  RoleGame* pose = nullptr;
  CopyRotationManager* follower = nullptr;
  void SetUp() override {
    FighterTest::SetUp();
    Ground();
    GameObject* root = Content::BuildRig(RoleType::Boxer, nullptr);
    rig = root->GetComponent<RoleGame>();
    pose = root->transform()->Find("Pose")->gameObject()->GetComponent<RoleGame>();
    follower = root->GetComponent<CopyRotationManager>();
    pose->gameObject()->GetComponent<Animator>()->SetEnabled(false);  // the test poses the copy itself
    // The follower's lists are read after this frame, once the components have started.
    Steps(1);
  }
  // Hand, forearm, upper arm, left side first. The follower's lists use this order, and the tests
  // index into it: 2 is the left upper arm, 3 the right hand, 5 the right upper arm.
  std::vector<Ref<GameObject>> PhysicalArm() const {
    return {rig->lefthand, rig->leftForeArm, rig->leftArm, rig->righthand, rig->rightForeArm, rig->rightArm};
  }
  // Reaches the forearm and upper arm as parent and grandparent of each hand, entries 5 and 6 of
  // the part list. The cast is needed because GetGameObjectLists may rewrite that list and so is
  // not const.
  std::vector<Ref<GameObject>> PosedArm() const {
    auto parts = const_cast<RoleGame*>(pose)->GetGameObjectLists();
    Transform* lh = parts[5]->transform();
    Transform* rh = parts[6]->transform();
    return {lh->gameObject(), lh->parent()->gameObject(), lh->parent()->parent()->gameObject(),
            rh->gameObject(), rh->parent()->gameObject(), rh->parent()->parent()->gameObject()};
  }
};

TEST_F(RigFollowingTest, ListsFollowHandForearmUpperArmOnBothSides) {
  const auto physical = PhysicalArm(), posed = PosedArm();
  // The sizes are asserted before the loop, which indexes both lists up to 5.
  ASSERT_EQ(follower->copyTransforms.size(), 6u);
  ASSERT_EQ(follower->targetTransforms.size(), 6u);
  ASSERT_EQ(follower->initiaQuaterns.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(follower->copyTransforms[i].Get(), physical[i].Get()) << i;
    EXPECT_EQ(follower->targetTransforms[i].Get(), posed[i].Get()) << i;
  }
}

TEST_F(RigFollowingTest, SwitchedOffFollowerLeavesTheJointsAlone) {
  PosedArm()[2]->transform()->SetLocalRotation(Math::Euler(-80, 0, 0));
  Steps(5);
  // An untouched target is the all-zero quaternion that the rig's start leaves, not the identity,
  // so any write by the follower would show.
  for (const Ref<GameObject>& part : PhysicalArm())
    EXPECT_TRUE(Math::IsZero(part->GetComponent<ConfigurableJoint>()->targetRotation)) << part->name;

  follower->ifStart = true;
  Steps(1);
  const Quaternion upper = rig->leftArm->GetComponent<ConfigurableJoint>()->targetRotation;
  // The upper arm was posed 80 degrees away from its start, so its target must carry nearly all of
  // that turn.
  EXPECT_GT(Math::Angle(upper, Math::Identity()), 70.f);
  // The forearm's own local rotation has not changed. Its parent's turn must not leak into its
  // target.
  EXPECT_LT(Math::Angle(rig->leftForeArm->GetComponent<ConfigurableJoint>()->targetRotation, Math::Identity()), 0.01f);
}

TEST_F(RigFollowingTest, AngleCopyStopsAtAnInactiveSegment) {
  // With this off the follower copies the angles onto the transforms instead of setting joint
  // targets.
  follower->ifJointRotation = false;
  follower->ifStart = true;
  follower->ONY = true;
  const auto posed = PosedArm(), physical = PhysicalArm();
  posed[0]->transform()->SetLocalEulerAngles(Vector3(10, 20, 30));
  posed[2]->transform()->SetLocalEulerAngles(Vector3(-40, 0, 0));
  posed[5]->transform()->SetLocalEulerAngles(Vector3(-40, 0, 0));
  posed[3]->SetActive(false);  // the right hand: the pass ends there
  // Called directly, without a physics step, so the joints cannot move the arms before the angles
  // are read.
  follower->Update();
  const Vector3 hand = physical[0]->transform()->localEulerAngles();
  EXPECT_NEAR(hand.x, 10, 0.01f);
  EXPECT_NEAR(hand.y, 0, 0.01f);  // kept its own Y
  EXPECT_NEAR(hand.z, 30, 0.01f);
  EXPECT_NEAR(Math::Angle(physical[2]->transform()->localRotation(), Math::Euler(-40, 0, 0)), 0, 0.01f);
  // Posed at -40 degrees but listed after the inactive right hand, so the copy does not reach it.
  EXPECT_LT(Math::Angle(physical[5]->transform()->localRotation(), Math::Identity()), 0.01f);
}

TEST_F(RigFollowingTest, ContinuousFollowerTunesTheArmBodiesAndNamesItsJoints) {
  auto* manager = rig->gameObject()->AddComponent<JointRotationManager>();
  manager->jointRole = rig;
  manager->animatorRole = pose;
  // The log is compared as a whole below, so only lines written from the next frame on may remain
  // in it.
  Debug::ClearLog();
  Steps(1);
  ASSERT_EQ(manager->configurables.size(), 6u);
  EXPECT_EQ(manager->targetQuaternions.size(), 6u);
  for (const Ref<GameObject>& part : PhysicalArm()) {
    auto* rb = part->GetComponent<Rigidbody>();
    EXPECT_EQ(rb->solverIterations, 12);
    EXPECT_EQ(rb->solverVelocityIterations, 4);
    EXPECT_EQ(rb->maxAngularVelocity, 50);
  }
  EXPECT_EQ(Debug::Lines(), (std::vector<std::string>{"lefthand", "leftForeArm", "leftArm", "righthand",
                                                      "rightForeArm", "rightArm"}));
  PosedArm()[5]->transform()->SetLocalRotation(Math::Euler(-60, 0, 0));
  Steps(1);
  // No ifStart is set here: unlike the other follower, this one drives the joints as soon as it
  // runs.
  EXPECT_GT(Math::Angle(rig->rightArm->GetComponent<ConfigurableJoint>()->targetRotation, Math::Identity()), 50.f);
}

TEST_F(PoseFollowingTest, SingleObjectFollowersCopyWhatTheyAreTold) {
  GameObject* leader = Make("leader");
  leader->transform()->SetRotation(Math::Euler(10, 20, 30));
  GameObject* follower = Make("follower");
  // A heading of 50 against the leader's 20, so a kept Y and a copied Y give clearly different
  // results.
  follower->transform()->SetRotation(Math::Euler(0, 50, 0));
  auto* copy = follower->AddComponent<CopyRotation>();
  copy->followObject = leader;
  copy->ifY = true;  // keeps its own heading
  auto* joint = follower->AddComponent<ConfigurableJoint>();
  Steps(1);
  EXPECT_NEAR(copy->vector3.y, 30, 0.01f);
  const Vector3 e = follower->transform()->eulerAngles();
  EXPECT_NEAR(e.x, 10, 0.05f);
  EXPECT_NEAR(e.y, 50, 0.05f);
  EXPECT_NEAR(e.z, 30, 0.05f);
  copy->ifInverse = true;
  // Writes the inverse of the leader's rotation to the joint target at once, with no frame in
  // between.
  copy->JointRotation();
  EXPECT_LT(Math::Angle(joint->targetRotation, Math::Inverse(Math::Euler(10, 20, 30))), 0.01f);

  GameObject* driven = Make("driven");
  auto* cj = driven->AddComponent<ConfigurableJoint>();
  auto* copyJoint = driven->AddComponent<CopyJointRotation>();
  copyJoint->targetJoint = leader;
  Steps(1);
  EXPECT_EQ(copyJoint->cj.Get(), cj);
  // The leader stands turned by (10, 20, 30), so an identity target shows that the follower
  // measures from the leader's start rotation, not from the world axes.
  EXPECT_LT(Math::Angle(cj->targetRotation, Math::Identity()), 0.01f);  // the leader has not moved since start
}

}  // namespace

/*
 * Checks the shared tuning of a fighter rig, its part list, its layer change and its joint
 * helpers, then the stability of a damaged rig in a physics run. The tuning is written when the
 * rig starts, so a test builds the rig, runs one frame and only then reads or alters the parts.
 * The static helpers are also tried on a null part and on an object without components. The last
 * test sets the pose and velocity of each body part itself and judges the outcome by bounds
 * instead of exact values.
 */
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

  // Builds without running a frame, so a test can still change values before the start writes the
  // tuning. The tuned values are there only after a Steps(1).
  void BuildChef() {
    rigRoot = Content::BuildRig(RoleType::Chef, nullptr);
    rig = rigRoot->GetComponent<RoleGame>();
    ASSERT_NE(rig, nullptr);
  }
  // Gives null for a part without such a joint, but the part itself must be set, since it is
  // dereferenced.
  static ConfigurableJoint* Joint(const Ref<GameObject>& part) { return part->GetComponent<ConfigurableJoint>(); }
};

TEST(RoleGameConstant, MaxDriveForceIsTwoStepsBelowTheLargestFloat) {
  // Near the top of the range neighbouring floats lie about 2.03e31 apart. Two steps below
  // 3.40282347e38 is 3.40282306e38. Comparing as double keeps the literal from being rounded to a
  // float first.
  EXPECT_EQ(static_cast<double>(RoleGame::_maxDriveForce), 3.4028230607370965e38);
  EXPECT_EQ(RoleGame::_maxDriveForce, std::nextafter(std::nextafter(FLT_MAX, 0.f), 0.f));
  EXPECT_NE(RoleGame::_maxDriveForce, FLT_MAX);
}

TEST_F(RoleGameTest, StartGivesEveryPartTheSharedTuning) {
  BuildChef();
  // Spoil what the designer left, as a model would; start must override it.
  rig->body->GetComponent<Rigidbody>()->mass = 1;
  // This limit must come back as -130 and the body's mass as 60, as the tables below expect.
  rig->head->GetComponent<ConfigurableJoint>()->lowAngularXLimit.limit = 5;
  Steps(1);

  // Asserted before the tables, which dereference these four parts in every row.
  ASSERT_TRUE(rig->leftForeArm && rig->rightForeArm && rig->leftArm && rig->rightArm);
  EXPECT_EQ(rig->leftForeArm->name, "leftForeArm");
  EXPECT_EQ(rig->rightArm->name, "rightArm");

  struct MassRow {
    Ref<GameObject> part;
    float mass, drag, angularDrag;
  };
  // The trunk holds 60 of the 88 mass units in total. Values are compared exactly because they are
  // assigned, not computed.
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
  // The trunk and the legs have no row: the legs hang on hinges, whose springs are checked further
  // down.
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
    // Both angular drives must get the same spring, so one expected value serves for the two.
    for (const JointDrive& d : {j->angularXDrive, j->angularYZDrive}) {
      EXPECT_EQ(d.positionSpring, row.spring) << row.part->name;
      EXPECT_EQ(d.positionDamper, 0) << row.part->name;
      EXPECT_EQ(d.maximumForce, RoleGame::_maxDriveForce) << row.part->name;
    }
    // The start leaves the quaternion with four zeros, not the identity. A follower's first write
    // can be told apart from it.
    EXPECT_TRUE(Math::IsZero(j->targetRotation)) << row.part->name;
  }

  struct LimitRow {
    Ref<GameObject> part;
    ConfigurableJointMotion x, y, z;
    Vector3 axis;
    float low, high, ly, lz;
  };
  using M = ConfigurableJointMotion;
  // The upper arms differ only in the sign of their axis, which lets one set of limits serve both
  // sides as mirror images. The forearms' Z motion is locked, so their limit of 10 is stored
  // without allowing any turn.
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
  // Forearms and upper arms are left out, and the hands come last at 5 and 6. Code that picks
  // parts by index depends on this order.
  const Ref<GameObject> expected[] = {rig->head, rig->chest, rig->body, rig->leftLeg, rig->rightLeg, rig->lefthand,
                                      rig->righthand};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(parts[i].Get(), expected[i].Get()) << i;
}

TEST_F(RoleGameTest, PartListKeepsALongListAndReplacesAShortOne) {
  BuildChef();
  Steps(1);
  GameObject* extra = Make("extra");
  // Longer than the seven parts, with entry 7 marked and entry 8 empty, to show that what lies
  // beyond the parts is kept.
  rig->roleParts.assign(9, Ref<GameObject>());
  rig->roleParts[7] = extra;
  // The address of the storage, taken before the call: a rebuilt or reallocated list would have
  // another one.
  const auto* before = rig->roleParts.data();
  auto& kept = rig->GetGameObjectLists();
  EXPECT_EQ(&kept, &rig->roleParts);
  EXPECT_EQ(kept.data(), before);  // the same storage: nothing was rebuilt
  ASSERT_EQ(kept.size(), 9u);
  // The first seven entries were empty and are now filled in place.
  EXPECT_EQ(kept[0].Get(), rig->head.Get());
  EXPECT_EQ(kept[6].Get(), rig->righthand.Get());
  EXPECT_EQ(kept[7].Get(), extra);
  EXPECT_FALSE(kept[8]);

  // One entry too short. Filling it with the extra object makes a stale entry visible, as the left
  // hand must replace it at index 5.
  rig->roleParts.assign(6, Ref<GameObject>(extra));
  auto& fresh = rig->GetGameObjectLists();
  ASSERT_EQ(fresh.size(), 7u);
  EXPECT_EQ(fresh[5].Get(), rig->lefthand.Get());
}

TEST_F(RoleGameTest, SetRoleLayerMovesOnlyTheSetParts) {
  BuildChef();
  Steps(1);
  // Kept as a plain pointer because the reference in the rig is cleared next, while the object
  // stays in the scene.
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
  // The root and the posed copy keep their layer, since the change goes through the part
  // references and not down the hierarchy from the root.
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
  // None of the calls so far may log anything, which also makes the single line counted below
  // belong to the last call.
  EXPECT_TRUE(Debug::Lines().empty());
  // Callers must pass a part here; a missing one is reported instead of crashing the caller.
  RoleGame::SetJointXYZDrive(nullptr, 1, 1, 1);
  EXPECT_EQ(Debug::Lines().size(), 1u);
  // The setters leave an object without the wanted component as it is; they do not add one.
  EXPECT_EQ(bare->components().size(), 0u);
}

TEST_F(RoleGameTest, SetJointLimitHandRestoresTheArmLimits) {
  BuildChef();
  Steps(1);
  ConfigurableJoint* upper = Joint(rig->rightArm);
  ConfigurableJoint* fore = Joint(rig->rightForeArm);
  // The three values are loosened first, so each check below shows whether the call wrote that
  // value or left it alone.
  upper->angularYMotion = ConfigurableJointMotion::Free;
  upper->lowAngularXLimit.limit = 0;
  fore->angularZMotion = ConfigurableJointMotion::Free;
  // The hand selects which arm is changed, and the flag selects the axis: true gives +Z even for
  // this right arm, false gives -Z.
  rig->SetJointLimitHand(rig->righthand.Get(), true);
  EXPECT_EQ(upper->axis, Vector3(0, 0, 1));
  EXPECT_EQ(upper->lowAngularXLimit.limit, -40);
  EXPECT_EQ(upper->angularYMotion, ConfigurableJointMotion::Free);  // motions of the upper arm stay
  EXPECT_EQ(fore->angularZMotion, ConfigurableJointMotion::Locked);
  rig->SetJointLimitHand(rig->righthand.Get(), false);
  EXPECT_EQ(upper->axis, Vector3(0, 0, -1));
}

// A rig caught on a grab hook by its chest, at the grab's long offset, and torn open by being
// walked away from it at a sped-up pace: every part as the islands stage had it in the step the
// fighter died (outside the play area), and nothing drives it any more. It must settle under
// the hook, not whirl round it ever faster until it is kilometres away.
TEST_F(RoleGameTest, RigTornOpenUnderAGrabHookSettlesInsteadOfWhirling) {
  Ground();
  rigRoot = Content::BuildRig(RoleType::RecreationalYouth, nullptr);
  rig = rigRoot->GetComponent<RoleGame>();
  ASSERT_NE(rig, nullptr);
  // The start must be over before the parts are placed, so that its tuning is already in force
  // when the recorded state is applied.
  Steps(1);

  struct PartState {
    const char* name;
    Vector3 position;
    Quaternion rotation;  // w, x, y, z
    Vector3 velocity, angularVelocity;
  };
  // The chest lies about 3.2 m from the trunk (offsets -0.40, -1.53 and -2.83), which is the tear
  // the joints have to pull together.
  const PartState torn[] = {
      {"body", {5.1701f, 3.2861f, 7.5243f}, {0.91420f, -0.31162f, -0.24021f, -0.09716f}, {18.8045f, -2.8987f, 6.5614f}, {-0.6790f, 6.6618f, -2.0396f}},
      {"leftLeg", {5.0110f, 3.1768f, 7.5224f}, {0.94003f, -0.21387f, -0.25693f, -0.06781f}, {20.5101f, -3.8319f, 6.7950f}, {4.0109f, 5.0696f, 2.6856f}},
      {"rightLeg", {5.2543f, 3.1711f, 7.6630f}, {0.84562f, -0.46776f, -0.22063f, -0.13211f}, {20.9148f, -2.1385f, 7.7612f}, {-2.6801f, 6.0388f, -2.3130f}},
      {"chest", {4.7742f, 1.7609f, 4.6908f}, {0.83934f, -0.51738f, 0.01356f, -0.16624f}, {18.2266f, 12.8951f, 32.6903f}, {-2.0607f, 6.6337f, 0.8643f}},
      {"head", {5.3150f, 3.5647f, 7.1075f}, {0.75180f, 0.08581f, -0.03616f, 0.65278f}, {13.8754f, -4.6703f, 5.9366f}, {-2.9691f, 6.1674f, -1.4657f}},
      {"leftArm", {4.9840f, 3.6241f, 7.1350f}, {0.65089f, -0.63469f, -0.24477f, -0.33703f}, {13.8841f, -4.9425f, 6.7920f}, {-15.6678f, 6.3242f, 10.7017f}},
      {"leftForeArm", {4.7497f, 3.6314f, 7.3314f}, {0.72338f, -0.43342f, -0.05255f, -0.53489f}, {12.9802f, -3.7590f, 7.2964f}, {8.0132f, 0.4916f, -9.5995f}},
      {"lefthand", {4.5108f, 3.6161f, 7.4880f}, {0.68071f, -0.40970f, -0.14987f, -0.58850f}, {11.8896f, -2.9124f, 6.9917f}, {5.5113f, -2.3424f, -3.3973f}},
      {"rightArm", {5.5996f, 3.4306f, 7.2341f}, {0.89895f, -0.42638f, 0.01677f, -0.09901f}, {15.8668f, -5.5389f, 3.5381f}, {-1.5214f, 6.8940f, 2.6806f}},
      {"rightForeArm", {5.5435f, 3.2384f, 7.4649f}, {0.94178f, -0.32093f, 0.00825f, -0.09994f}, {17.7920f, -6.0958f, 3.2768f}, {7.1783f, 5.3892f, 3.5081f}},
      {"righthand", {5.4862f, 3.0139f, 7.6365f}, {0.94586f, -0.31200f, 0.01290f, -0.08852f}, {18.9388f, -8.1818f, 3.0762f}, {8.6737f, 5.1036f, 3.4445f}},
  };
  // Parents before children: a parent's move carries its children along.
  for (const PartState& p : torn) {
    // Find by name may miss a part that is nested deeper. The fallback goes through the
    // rigidbodies, so an object of the same name without a body is not picked.
    Transform* part = rigRoot->transform()->Find(p.name);
    if (!part)
      for (Rigidbody* rb : rigRoot->GetComponentsInChildren<Rigidbody>())
        if (rb->gameObject()->name == p.name) part = rb->transform();
    ASSERT_NE(part, nullptr) << p.name;
    // The recorded quaternions are rounded to five decimals, so they are brought back to unit
    // length before use.
    part->SetPositionAndRotation(p.position, Math::Normalized(p.rotation));
  }
  // Velocities are set in a second pass, when the parts are in place, so that moving a parent
  // cannot disturb a body that already has its velocity.
  for (const PartState& p : torn)
    for (Rigidbody* rb : rigRoot->GetComponentsInChildren<Rigidbody>())
      if (rb->gameObject()->name == p.name) {
        rb->SetVelocity(p.velocity);
        rb->SetAngularVelocity(p.angularVelocity);
      }
  // Opposite targets, as in mid-stride. No locomotion call follows, so they stay fixed for the
  // whole run.
  rig->leftLeg->GetComponent<HingeJoint>()->spring.targetPosition = 24.2f;
  rig->rightLeg->GetComponent<HingeJoint>()->spring.targetPosition = -24.2f;

  // The hook took the chest over from the head, holding it where it was then: far off its centre.
  GameObject* hook = Make("Hook", Vector3(6, 2.3f, 3.4f));
  hook->AddComponent<Rigidbody>()->isKinematic = true;
  auto* grab = hook->AddComponent<ConfigurableJoint>();
  grab->connectedBody = rig->chest->GetComponent<Rigidbody>();
  // Must be off, or the anchor would be worked out from the current poses and the long offset
  // below would be lost.
  grab->autoConfigureConnectedAnchor = false;
  // About 1.86 m from the chest's origin, so the hook pulls on a long lever that can set the chest
  // spinning.
  grab->connectedAnchor = Vector3(0.808f, 1.6675f, 0.1139f);
  // Only the linear axes are locked. The rig can still swing and turn about the hook.
  grab->xMotion = grab->yMotion = grab->zMotion = ConfigurableJointMotion::Locked;

  // Time for the first violent swing to die down before any speed is recorded.
  Seconds(2);
  auto* trunk = rig->body->GetComponent<Rigidbody>();
  float fastest = 0;
  for (int i = 0; i < 50; ++i) {
    Steps(1);
    // The highest speed over 50 steps is kept, because a swinging trunk is slow at its turning
    // points and a single sample could miss the motion.
    fastest = std::max(fastest, Math::Magnitude(trunk->velocity()));
  }
  EXPECT_LT(fastest, 6.f);  // it set out at 20 m/s
  // The trunk was placed about 4.3 m from the hook, so it must have been drawn nearer as well as
  // slowed down.
  EXPECT_LT(Math::Magnitude(trunk->position() - hook->transform()->position()), 4.f);
}

}  // namespace

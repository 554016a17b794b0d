/*
 * Builds complete fighters in code: a jointed physical rig, a hidden-in-plain-hierarchy twin that
 * the strike clips animate, and the components that tie the two together. FillRig does the work
 * for both BuildRig and RigPrefab: it lays out the part objects, adds bodies, colliders, joints
 * and looks, then repeats the bare layout under "Pose" for the Animator. CopyRotationManager
 * receives both RoleGame components, one as the rig and one as the pose to copy. Parents must get
 * their Rigidbody before their children are jointed to them. AddFighterControls adds movement,
 * balance and jumping separately.
 */
#include "content/rig_templates.h"

#include "combat/attack_status.h"
#include "combat/jumping_control_single.h"
#include "content/look.h"
#include "content/rig_kinds.h"
#include "content/scene_kit.h"
#include "core/if_collision.h"
#include "fighter/balance_control_single.h"
#include "fighter/copy_rotation_manager.h"
#include "fighter/mobility_control_single.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/debug.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/configurable_joint.h"
#include "platform/physics/hinge_joint.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/resource_path.h"

namespace Content {
namespace {

using Motion = ConfigurableJointMotion;

// The transforms of one rig, physical or posed.
struct RigParts {
  // Supplied by the caller; BuildHierarchy creates all the other parts beneath it.
  GameObject* root = nullptr;
  GameObject* body = nullptr;
  GameObject* chest = nullptr;
  GameObject* head = nullptr;
  GameObject* leftLeg = nullptr;
  GameObject* rightLeg = nullptr;
  GameObject* leftArm = nullptr;
  GameObject* leftForeArm = nullptr;
  GameObject* lefthand = nullptr;
  GameObject* rightArm = nullptr;
  GameObject* rightForeArm = nullptr;
  GameObject* righthand = nullptr;
};

GameObject* Child(const char* name, GameObject* parent, const Vector3& localPosition) {
  GameObject* go = NewGameObject(name, parent->transform());
  go->transform()->SetLocalPosition(localPosition);
  return go;
}

// Same hierarchy for the physical rig and its animated copy: hands under forearms under upper
// arms under the chest, chest and legs under the trunk. Every part starts unrotated, so the rest
// pose of every joint is the identity and the strike clips are written against it.
RigParts BuildHierarchy(const KindShape& k, GameObject* root) {
  RigParts p;
  p.root = root;
  // With the default sizes the hip is at 0.79, so a 0.78 leg ends 0.01 above the root's level. The
  // trunk's centre is then at 0.79 + 0.19 - 0.04 = 0.94 and its underside at 0.75, which puts the
  // hips 0.04 inside the trunk.
  const float hipY = k.legLength + 0.01f;
  const float bodyY = hipY + k.bodySize.y * 0.5f - 0.04f;
  p.body = Child("body", root, {0, bodyY, 0});
  const float hipLocalY = hipY - bodyY;
  p.leftLeg = Child("leftLeg", p.body, {-k.hipHalfWidth, hipLocalY, 0});
  p.rightLeg = Child("rightLeg", p.body, {k.hipHalfWidth, hipLocalY, 0});
  // The chest's origin is at the trunk's top face, where its joint bends, and not at the chest's
  // own centre.
  p.chest = Child("chest", p.body, {0, k.bodySize.y * 0.5f, 0});
  p.head = Child("head", p.chest, {0, k.chestSize.y + 0.02f, 0});
  // Leaves 0.015 between the arm's capsule and the chest's side. With the defaults the shoulder is
  // at 0.26 + 0.06 + 0.015 = 0.335, the arm's inner side at 0.275 and the chest's side at 0.26.
  const float shoulderX = k.chestSize.x * 0.5f + k.armRadius + 0.015f;
  const float shoulderY = k.chestSize.y - k.armRadius - 0.01f;
  p.leftArm = Child("leftArm", p.chest, {-shoulderX, shoulderY, 0});
  p.leftForeArm = Child("leftForeArm", p.leftArm, {0, -k.upperArmLength, 0});
  p.lefthand = Child("lefthand", p.leftForeArm, {0, -k.foreArmLength, 0});
  p.rightArm = Child("rightArm", p.chest, {shoulderX, shoulderY, 0});
  p.rightForeArm = Child("rightForeArm", p.rightArm, {0, -k.upperArmLength, 0});
  p.righthand = Child("righthand", p.rightForeArm, {0, -k.foreArmLength, 0});
  return p;
}

void AddLook(GameObject* go, LookShape shape, const Vector3& size, const Vector3& offset, const Color& color,
             const Vector3& euler = Vector3(0)) {
  Look* look = go->AddComponent<Look>();
  look->shape = shape;
  look->size = size;
  look->offset = offset;
  look->rotation = Math::Euler(euler);
  look->color = color;
}

Rigidbody* AddBody(GameObject* go, float mass, float drag, float angularDrag) {
  auto* rb = go->AddComponent<Rigidbody>();
  rb->mass = mass;
  rb->drag = drag;
  rb->angularDrag = angularDrag;
  return rb;
}

void AddCapsule(GameObject* go, float length, float radius, const Color& color) {
  auto* c = go->AddComponent<CapsuleCollider>();
  c->direction = 1;
  c->radius = radius;
  c->height = std::max(length, 2 * radius);
  c->center = Vector3(0, -length * 0.5f, 0);
  AddLook(go, LookShape::Capsule, Vector3(2 * radius, c->height, 2 * radius), c->center, color);
}

// Locks the two parts together at the child's origin and leaves all three rotations limited. The
// connected object must already have its Rigidbody, since it is looked up here. Callers that don't
// go on to SetLimits keep the joint's default limits.
ConfigurableJoint* AddSixAxis(GameObject* go, GameObject* connected, const Vector3& axis) {
  auto* j = go->AddComponent<ConfigurableJoint>();
  j->connectedBody = connected->GetComponent<Rigidbody>();
  j->anchor = Vector3(0);
  j->axis = axis;
  j->secondaryAxis = Vector3(0, 1, 0);
  j->xMotion = j->yMotion = j->zMotion = Motion::Locked;
  j->angularXMotion = j->angularYMotion = j->angularZMotion = Motion::Limited;
  return j;
}

// Angles are in degrees. Only the x axis has separate low and high ends; y and z each take one
// value that holds in both directions.
void SetLimits(ConfigurableJoint* j, float lowX, float highX, float y, float z) {
  j->lowAngularXLimit.limit = lowX;
  j->highAngularXLimit.limit = highX;
  j->angularYLimit.limit = y;
  j->angularZLimit.limit = z;
}

// A contact sensor that ignores everything of its own rig.
void AddSensor(GameObject* part, GameObject* rigRoot) {
  auto* s = part->AddComponent<IfCollision>();
  s->noGame = rigRoot;
}

// The trunk's Rigidbody must exist before this runs, because the hinge connects to it.
void AddLeg(GameObject* leg, GameObject* body, const KindShape& k) {
  AddBody(leg, 5, 0.3f, 0.3f);
  AddCapsule(leg, k.legLength, k.legRadius, k.legColor);
  auto* hinge = leg->AddComponent<HingeJoint>();
  hinge->connectedBody = body->GetComponent<Rigidbody>();
  hinge->anchor = Vector3(0);
  hinge->axis = Vector3(1, 0, 0);  // swings forward and back
  hinge->useSpring = true;
  // The spring pulls toward angle 0, the unrotated rest pose, without damping. Its strength is the
  // same 3000 that AddRoleGame stores in _legHingeJointForce, so change the two together.
  hinge->spring = JointSpring{3000, 0, 0};
  hinge->useLimits = true;
  hinge->limits = JointLimits{-80, 80, 0};
}

// Arms may spin faster than the default limit: a blow is a whip of the whole arm.
constexpr float kArmMaxAngularVelocity = 20;

// Works from the shoulder outwards, because each joint looks up the Rigidbody of the part before
// it; the chest needs its own first.
void AddArm(const RigParts& p, GameObject* upper, GameObject* fore, GameObject* hand, bool left, const KindShape& k) {
  AddBody(upper, 1, 0.3f, 0.3f)->maxAngularVelocity = kArmMaxAngularVelocity;
  AddCapsule(upper, k.upperArmLength, k.armRadius, k.armColor);
  // The axis is flipped for the right arm so that a positive angle about it is the mirror image of
  // the same angle on the left.
  AddSixAxis(upper, p.chest, left ? Vector3(0, 0, 1) : Vector3(0, 0, -1));
  AddBody(fore, 1, 0.3f, 0.3f)->maxAngularVelocity = kArmMaxAngularVelocity;
  AddCapsule(fore, k.foreArmLength, k.armRadius * 0.9f, k.armColor);
  // Locking z after the shared setup leaves the elbow two limited axes instead of three.
  AddSixAxis(fore, upper, Vector3(1, 0, 0))->angularZMotion = Motion::Locked;
  AddBody(hand, 2, 0.3f, 0.3f)->maxAngularVelocity = kArmMaxAngularVelocity;
  auto* sphere = hand->AddComponent<SphereCollider>();
  sphere->radius = k.handRadius;
  // The hand's origin is the wrist, so the sphere is lowered by its radius to hang from the
  // forearm's end.
  sphere->center = Vector3(0, -k.handRadius, 0);
  AddLook(hand, LookShape::Sphere, Vector3(2 * k.handRadius), sphere->center, k.handColor);
  SetLimits(AddSixAxis(hand, fore, Vector3(1, 0, 0)), -50, 50, 40, 40);
  hand->tag = "Weapon";
  hand->AddComponent<AttackStatus>();
}

// Adds the trunk first, then legs and chest, then head and arms, so that every joint finds the
// Rigidbody it connects to. BuildHierarchy must have filled all the parts.
void BuildPhysics(const RigParts& p, const KindShape& k) {
  GameObject* body = p.body;
  AddBody(body, 60, 2, 0.3f);
  auto* trunk = body->AddComponent<BoxCollider>();
  trunk->size = k.bodySize;
  AddLook(body, LookShape::Box, k.bodySize, Vector3(0), k.bodyColor);
  Kit::EffectsSource(body);
  body->tag = "PlayerBody";

  AddLeg(p.leftLeg, body, k);
  AddLeg(p.rightLeg, body, k);

  AddBody(p.chest, 5, 0.3f, 0.3f);
  auto* chestBox = p.chest->AddComponent<BoxCollider>();
  chestBox->size = k.chestSize;
  // Raised by half its height, because the chest's origin is at its lower face; the box then
  // stands on the trunk.
  chestBox->center = Vector3(0, k.chestSize.y * 0.5f, 0);
  AddLook(p.chest, LookShape::Box, k.chestSize, chestBox->center, k.chestColor);
  SetLimits(AddSixAxis(p.chest, body, Vector3(1, 0, 0)), -30, 30, 30, 25);
  p.chest->tag = "PlayerHead";

  AddBody(p.head, 5, 0, 0.1f);
  auto* skull = p.head->AddComponent<SphereCollider>();
  skull->radius = k.headRadius;
  skull->center = Vector3(0, k.headRadius, 0);
  AddLook(p.head, LookShape::Sphere, Vector3(2 * k.headRadius), skull->center, k.skin);
  AddSixAxis(p.head, p.chest, Vector3(1, 0, 0));
  p.head->tag = "PlayerHead";

  AddArm(p, p.leftArm, p.leftForeArm, p.lefthand, true, k);
  AddArm(p, p.rightArm, p.rightForeArm, p.righthand, false, k);

  // Arms and hands get no IfCollision sensor, whereas the fighter layer below goes to all eleven
  // parts.
  for (GameObject* part : {p.body, p.chest, p.head, p.leftLeg, p.rightLeg}) AddSensor(part, p.root);
  for (GameObject* part : {p.body, p.chest, p.head, p.leftLeg, p.rightLeg, p.leftArm, p.leftForeArm, p.lefthand,
                           p.rightArm, p.rightForeArm, p.righthand})
    part->SetLayer(kFighterLayer);
}

void AddDecorations(const RigParts& p, const KindShape& k) {
  using On = Decoration::On;
  for (const Decoration& d : k.decorations) {
    // Starts as the head, so a value outside the enum still has a part to hang on.
    GameObject* part = p.head;
    switch (d.on) {
      case On::Head: part = p.head; break;
      case On::Chest: part = p.chest; break;
      case On::Body: part = p.body; break;
      case On::LeftHand: part = p.lefthand; break;
      case On::RightHand: part = p.righthand; break;
      case On::LeftLeg: part = p.leftLeg; break;
      case On::RightLeg: part = p.rightLeg; break;
    }
    // Positions count from the part's origin, which is its joint for limbs: a leg decoration at
    // zero sits at the hip, not halfway down. It has a Look but no collider or body, so it doesn't
    // alter the physics set up here.
    GameObject* deco = Child("decoration", part, d.position);
    AddLook(deco, d.shape, d.size, Vector3(0), d.color, d.euler);
  }
}

// Used for the physical rig and for the pose, so both expose the same parts under the same fields.
// Upper arms and forearms are not recorded here.
RoleGame* AddRoleGame(const RigParts& p, RoleType kind) {
  auto* rig = p.root->AddComponent<RoleGame>();
  rig->roleType = kind;
  rig->head = p.head;
  rig->chest = p.chest;
  rig->body = p.body;
  rig->leftLeg = p.leftLeg;
  rig->rightLeg = p.rightLeg;
  rig->lefthand = p.lefthand;
  rig->righthand = p.righthand;
  rig->layerInt = kFighterLayer;
  rig->_legHingeJointForce = 3000;
  return rig;
}

// An out-of-range kind is logged and replaced by Chef before it is used for the shape lookup or
// stored in either RoleGame.
void FillRig(GameObject* root, RoleType kind) {
  const int index = static_cast<int>(kind);
  if (index < 0 || index >= kRoleTypeCount) {
    Debug::Log("BuildRig: unknown fighter kind " + std::to_string(index) + ", building a Chef");
    kind = RoleType::Chef;
  }
  const KindShape& k = Kind(kind);
  RigParts physical = BuildHierarchy(k, root);
  BuildPhysics(physical, k);
  AddDecorations(physical, k);
  RoleGame* rig = AddRoleGame(physical, kind);

  // The animated copy: the same skeleton without bodies or looks, posed by the strike clips.
  GameObject* poseRoot = Child("Pose", root, Vector3(0));
  // Uses the same shape and part names as the physical rig, so the two skeletons match part for
  // part and rest in the same pose.
  RigParts posed = BuildHierarchy(k, poseRoot);
  RoleGame* pose = AddRoleGame(posed, kind);
  // The Animator belongs on the pose root: clip paths such as "body/chest/leftArm" are relative to
  // it, and from the fighter's root they would name the physical parts instead.
  auto* animator = poseRoot->AddComponent<Animator>();
  animator->controller = StrikeController();
  // Both RoleGame components share the one Animator, so a strike started through either plays on
  // the pose.
  rig->animator = animator;
  pose->animator = animator;

  // Needs both RoleGame components, so it is set up last: copyRole is the physical rig and
  // animatorRole the animated one.
  auto* follower = root->AddComponent<CopyRotationManager>();
  follower->copyRole = rig;
  follower->animatorRole = pose;
  follower->ifJointRotation = true;
}

}  // namespace

GameObject* BuildRig(RoleType kind, Transform* parent) {
  BuildScope scope;
  const int index = static_cast<int>(kind);
  // The range is checked here too, so that RoleTypeName is asked only about valid kinds and the
  // object's name agrees with FillRig's fallback to Chef.
  GameObject* root = NewGameObject(index >= 0 && index < kRoleTypeCount ? RoleTypeName(kind) : "Chef", parent);
  FillRig(root, kind);
  return root;
}

// The kind is captured by value, so the prefab can fill any number of roots later, each with a rig
// of its own.
Prefab RigPrefab(RoleType kind) {
  return Prefab{RoleTypeName(kind), [kind](GameObject* root) { FillRig(root, kind); }};
}

// Rigs are created in enum order, so a rig's index in the result equals its RoleType value.
std::vector<GameObject*> BuildRigsOfEveryKind(Transform* fighterRoot) {
  std::vector<GameObject*> rigs;
  for (int i = 0; i < kRoleTypeCount; ++i) rigs.push_back(BuildRig(static_cast<RoleType>(i), fighterRoot));
  return rigs;
}

// The lookup runs on the first call and its result is kept, even a failed one: a missing file is
// logged once and every call then returns null.
std::shared_ptr<AudioClip> FootstepClip() {
  static std::shared_ptr<AudioClip> clip = [] {
    auto path = ResourcePath::Find("声音\\角色\\脚步1", ResourceKind::Sound);
    if (!path) {
      Debug::Log("footstep sound 声音\\角色\\脚步1 not found");
      return std::shared_ptr<AudioClip>();
    }
    return AudioClip::Load(*path);
  }();
  return clip;
}

// One shared, read-only instance holding the default values that FighterTuning declares.
const FighterTuning& Tuning() {
  static const FighterTuning tuning;
  return tuning;
}

// Each key is a position, a factor and two flat tangents. The factor therefore stays at 8e-6 up to
// 0.11 and then eases down without overshoot; at 0.18, halfway to the next key, it is 6.5e-6.
AnimationCurve UprightTorqueCurve() {
  // Firm near the vertical; further over the factor falls off so that the torque never tops about
  // 2000 N m: more than the rig's joints can pass on in one step flings the limbs instead of
  // lifting the trunk.
  return AnimationCurve({{0.0f, 8e-6f, 0, 0},
                         {0.11f, 8e-6f, 0, 0},
                         {0.25f, 5e-6f, 0, 0},
                         {0.5f, 2.8e-6f, 0, 0},
                         {1.0f, 2e-6f, 0, 0}});
}

// Player and other fighters get the same tuning, and the flag is passed to all three controls. The
// footstep clip may be null when its file wasn't found.
void AddFighterControls(GameObject* root, bool player) {
  const FighterTuning& t = Tuning();
  auto* mobility = root->AddComponent<MobilityControlSingle>();
  mobility->moveSpeed = t.moveSpeed;
  mobility->audioClip = FootstepClip();
  mobility->ifRigidbodyMove = t.ifRigidbodyMove;
  mobility->ifPlayer = player;
  auto* balance = root->AddComponent<BalanceControlSingle>();
  balance->uprightTorqueFunction = UprightTorqueCurve();
  balance->ifPlayer = player;
  auto* jumping = root->AddComponent<JumpingControlSingle>();
  jumping->forceJumping = t.forceJumping;
  jumping->ifJumpingXYZ = 2;
  jumping->ifPlayer = player;
}

}  // namespace Content

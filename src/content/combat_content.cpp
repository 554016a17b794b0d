/*
 * Equips fighters for combat in two halves: parts that belong to a rig, and controls that belong
 * to the fighter root above it. The rig half arms the hands, adds sounds and then builds the one
 * skill that fits the kind, with its helper objects hung under the trunk or the forearm. The root
 * half adds the controls with the designer's values. A last binding step joins the two where a
 * skill object needs a control of the root, so it has to follow both.
 */
#include "content/combat_content.h"

#include "combat/attack_control_single.h"
#include "combat/attack_status.h"
#include "combat/create_object.h"
#include "combat/down_control_single.h"
#include "combat/skill_manager.h"
#include "combat/skills_control_single.h"
#include "combat/volume_control_single.h"
#include "content/fighter_roots.h"
#include "content/look.h"
#include "content/rig_templates.h"
#include "content/scene_kit.h"
#include "fighter/mobility_control_single.h"
#include "fighter/set_mobility_control.h"
#include "frontend/collision_sound.h"
#include "frontend/start_sound.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/debug.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/resources.h"

namespace Content {
namespace {

constexpr const char* kKnockDownSound = "声音\\角色\\倒地1";
constexpr const char* kHitSound = "声音\\角色\\击打1";
constexpr const char* kThrowSound = "声音\\角色\\技能1";
constexpr const char* kNeedleSound = "声音\\角色\\飞针1";
constexpr const char* kSpeedUpSound = "声音\\角色\\加速1";
constexpr const char* kCloneSound = "声音\\角色\\分身1";
constexpr const char* kStrengthenSound = "声音\\角色\\强化1";
constexpr const char* kShieldSound = "声音\\角色\\盾牌1";

// Flies straight along its facing from its first physics step on.
class NeedleFlight : public Component {
 public:
  float speed = 7;

  void FixedUpdate() override {
    // The velocity is given once, on the first physics step, so the facing and speed set while the
    // needle was being created count, and a later collision can still deflect it.
    if (launched_) return;
    if (auto* rb = GetComponent<Rigidbody>()) rb->SetVelocity(transform()->forward() * speed);
    launched_ = true;
  }

 private:
  bool launched_ = false;
};

// A missing clip is logged and returned as null; the callers store it as it is and the build goes
// on.
std::shared_ptr<AudioClip> Sound(const char* path) {
  auto clip = Resources::Load<AudioClip>(path);
  if (!clip) Debug::Log(std::string("combat sound ") + path + " not found");
  return clip;
}

GameObject* Parent(GameObject* go) {
  Transform* p = go ? go->transform()->parent() : nullptr;
  return p ? p->gameObject() : nullptr;
}

GameObject* Child(const char* name, GameObject* parent, const Vector3& localPosition) {
  GameObject* go = NewGameObject(name, parent->transform());
  go->transform()->SetLocalPosition(localPosition);
  return go;
}

void AddLook(GameObject* go, LookShape shape, const Vector3& size, const Color& color, const Vector3& euler = Vector3(0)) {
  Look* look = go->AddComponent<Look>();
  look->shape = shape;
  look->size = size;
  look->rotation = Math::Euler(euler);
  look->color = color;
}

// Height of the trunk's origin above the rig's feet.
float TrunkHeight(GameObject* body) { return body->transform()->localPosition().y; }

void AddSounds(RoleGame* rig) {
  GameObject* body = rig->body.Get();
  Kit::EffectsSource(body);
  auto* fall = body->AddComponent<StartSound>();
  fall->audioClip = Sound(kKnockDownSound);
  // Delays the fall sound by 0.3 seconds with the default tuning.
  fall->startTime = Combat().knockSoundDelay;
  fall->soundTime = 0.5f;
  auto* hit = body->AddComponent<CollisionSound>();
  hit->audioClip = Sound(kHitSound);
  hit->objects = std::vector<Ref<GameObject>>{rig->head, rig->chest, rig->body};
  // Needles carry the tag "Skill", so they are among the listed objects.
  hit->tagList = std::vector<std::string>{"Weapon", "Skill"};
}

// Each skill's own sound, from the trunk in the frame the skill starts.
void AddSkillSound(SkillManager* skills, RoleGame* rig, const char* path) {
  // The trunk already has its own effects source and a StartSound for the fall. A separate child
  // gives the skill a clip and timing of its own.
  GameObject* holder = Child("SkillSound", rig->body.Get(), Vector3(0));
  Kit::EffectsSource(holder);
  auto* sound = holder->AddComponent<StartSound>();
  sound->audioClip = Sound(path);
  sound->startTime = 0;
  sound->soundTime = 0.5f;
  skills->startSound = sound;
}

void AddThrowing(SkillManager* skills, RoleGame* rig) {
  skills->ifThrowing = true;
  AddSkillSound(skills, rig, kThrowSound);
}

void AddNeedle(SkillManager* skills, RoleGame* rig) {
  skills->ifNeedle = true;
  AddSkillSound(skills, rig, kNeedleSound);
  // Launch points in front of the chest, clear of the fighter's own parts.
  GameObject* spawner = Child("NeedleSpawner", rig->body.Get(), Vector3(0));
  auto* create = spawner->AddComponent<CreateObject>();
  // The spawner keeps the template, not a needle; needles are built when it is instantiated.
  create->game = NeedlePrefab();
  std::vector<Ref<GameObject>> points;
  for (float x : {-0.22f, 0.f, 0.22f}) points.emplace_back(Child("NeedlePoint", spawner, Vector3(x, 0.35f, 0.85f)));
  create->transforms = std::move(points);
  skills->needle = spawner;
}

void AddSpeedUp(SkillManager* skills, RoleGame* rig) {
  skills->ifSpeedUp = true;
  AddSkillSound(skills, rig, kSpeedUpSound);
  GameObject* body = rig->body.Get();
  // Child positions are relative to the trunk's origin, so its height is subtracted to get down to
  // the feet. With a trunk 0.9 above the feet, the disc lies at -0.86, which is 0.04 above them.
  GameObject* effect = Child("SpeedUp", body, Vector3(0, -TrunkHeight(body) + 0.04f, 0));
  AddLook(effect, LookShape::Cylinder, Vector3(0.9f, 0.03f, 0.9f), Color(0.3f, 0.95f, 1.0f));
  auto* setter = effect->AddComponent<SetMobilityControl>();
  setter->moveSpeed = Tuning().moveSpeed;  // the fighter's own speed, given back afterwards
  // Hidden until the skill shows it. Its setter still has no locomotion to act on here;
  // BindRigToRoot supplies that once the root has its controls.
  effect->SetActive(false);
  skills->speedUp = effect;
}

void AddCloned(SkillManager* skills, RoleGame* rig, Prefab clone) {
  skills->ifCloned = true;
  AddSkillSound(skills, rig, kCloneSound);
  GameObject* body = rig->body.Get();
  GameObject* spawner = Child("CloneSpawner", body, Vector3(0));
  auto* create = spawner->AddComponent<CreateObject>();
  create->game = std::move(clone);
  std::vector<Ref<GameObject>> points;
  // The points lie 1.1 to either side and close to the soles rather than at trunk height, because
  // what appears there is a whole fighter root.
  for (float x : {-1.1f, 1.1f}) points.emplace_back(Child("ClonePoint", spawner, Vector3(x, -TrunkHeight(body) + 0.02f, 0.2f)));
  create->transforms = std::move(points);
  skills->cloned = spawner;
}

void AddStrengthen(SkillManager* skills, RoleGame* rig) {
  skills->ifStrengthen = true;
  AddSkillSound(skills, rig, kStrengthenSound);
}

void AddSwordShield(SkillManager* skills, RoleGame* rig) {
  skills->ifSwordShield = true;
  AddSkillSound(skills, rig, kShieldSound);
  // The forearm is found as the parent of the left hand, so a rig without a left hand gets the
  // skill flag and sound but no shield.
  GameObject* foreArm = Parent(rig->lefthand.Get());
  if (!foreArm) {
    Debug::Log("AddCombatParts: no left forearm for the shield");
    return;
  }
  // Worn on the outside of the left forearm; its collider joins the forearm's body.
  GameObject* shield = Child("SwordShield", foreArm, Vector3(-0.09f, -0.16f, 0.04f));
  auto* box = shield->AddComponent<BoxCollider>();
  box->size = Vector3(0.04f, 0.46f, 0.36f);
  // The look takes its size from the collider, so the visible plate and the solid one stay equal
  // when the size changes.
  AddLook(shield, LookShape::Box, box->size, Color(0.72f, 0.74f, 0.8f));
  GameObject* boss = Child("decoration", shield, Vector3(-0.025f, 0, 0));
  AddLook(boss, LookShape::Sphere, Vector3(0.05f, 0.12f, 0.12f), Color(0.85f, 0.68f, 0.2f));
  // Deactivated only after it is complete; while it is inactive neither the plate nor its collider
  // is present.
  shield->SetActive(false);
  skills->swordShield = shield;
}

}  // namespace

const CombatTuning& Combat() {
  static const CombatTuning tuning;
  return tuning;
}

// The rig must already hang under its fighter root, because the skill manager's intensify is read
// from the parent here and is not updated later in this code. An object without a RoleGame or a
// trunk is logged and left unchanged.
void AddCombatParts(GameObject* rigRoot, RoleType kind, bool withSkill, Prefab clone) {
  auto* rig = rigRoot ? rigRoot->GetComponent<RoleGame>() : nullptr;
  if (!rig || !rig->body) {
    Debug::Log("AddCombatParts: " + std::string(rigRoot ? rigRoot->name : "null") + " is not a rig");
    return;
  }
  BuildScope scope;
  // Hands that already have an AttackStatus keep it, so none is added twice.
  for (const Ref<GameObject>& hand : {rig->lefthand, rig->righthand})
    if (hand && !hand->GetComponent<AttackStatus>()) hand->AddComponent<AttackStatus>();
  AddSounds(rig);
  // Clones stop here: they get armed hands and sounds but no skill manager.
  if (!withSkill) return;

  auto* skills = rigRoot->AddComponent<SkillManager>();
  skills->roleGame = rig;
  skills->intensify = Parent(rigRoot);
  switch (kind) {
    case RoleType::Chef: AddThrowing(skills, rig); break;
    case RoleType::Doctor: AddNeedle(skills, rig); break;
    case RoleType::RecreationalYouth: AddSpeedUp(skills, rig); break;
    case RoleType::Boxer: AddStrengthen(skills, rig); break;
    // Only this kind uses the clone argument. Both clone templates build their fighter without a
    // skill, so a clone cannot clone itself in turn.
    case RoleType::Ninja: AddCloned(skills, rig, clone ? std::move(clone) : ClonePrefab(kind)); break;
    case RoleType::Armor: AddSwordShield(skills, rig); break;
  }
}

// Adds the controls without any rig reference; the assembly makes those links later. The values
// replace the classes' own defaults, such as a maximum health of 4 instead of 5.
void AddCombatControls(GameObject* root, bool player) {
  const CombatTuning& t = Combat();
  BuildScope scope;
  root->AddComponent<AttackControlSingle>()->ifPlayer = player;
  auto* down = root->AddComponent<DownControlSingle>();
  down->downForce = t.downForce;
  down->diaupForce = t.diaupForce;
  down->ifPlayer = player;
  down->games.resize(3);
  auto* volume = root->AddComponent<VolumeControlSingle>();
  // Has to be set before the component starts, because Start copies it into the current health.
  volume->sumVolume = t.sumVolume;
  volume->ifPlayer = player;
  auto* skills = root->AddComponent<SkillsControlSingle>();
  skills->skillsTime = t.skillsTime;
  skills->ifPlayer = player;
}

void BindRigToRoot(GameObject* root, GameObject* rigRoot) {
  auto* skills = rigRoot ? rigRoot->GetComponent<SkillManager>() : nullptr;
  // Only the speed-up kind has this object, so for the other kinds the call changes nothing and
  // can be made for each rig alike.
  if (!root || !skills || !skills->speedUp) return;
  if (auto* setter = skills->speedUp->GetComponent<SetMobilityControl>())
    setter->mobilitySingle = root->GetComponent<MobilityControlSingle>();
}

Prefab NeedlePrefab() {
  return Prefab{"Needle", [](GameObject* root) {
                  root->tag = "Skill";
                  auto* rb = root->AddComponent<Rigidbody>();
                  rb->mass = 0.3f;
                  rb->drag = 0;
                  rb->angularDrag = 0;
                  // Without gravity or drag the speed from NeedleFlight's single push is kept
                  // until something is hit.
                  rb->useGravity = false;
                  auto* capsule = root->AddComponent<CapsuleCollider>();
                  capsule->direction = 2;
                  capsule->radius = 0.035f;
                  capsule->height = 0.36f;
                  // The capsule's length of 0.36 runs along y in the size; the 90 degree turn
                  // about x lays it along the needle's forward axis, so it flies point first.
                  AddLook(root, LookShape::Capsule, Vector3(0.07f, 0.36f, 0.07f), Color(0.8f, 0.85f, 0.95f), Vector3(90, 0, 0));
                  // Armed from the moment it exists, as no attack control switches it on, unlike a
                  // hand.
                  root->AddComponent<AttackStatus>()->ifAttackStatus = true;
                  root->AddComponent<NeedleFlight>()->speed = Combat().needleSpeed;
                }};
}

}  // namespace Content

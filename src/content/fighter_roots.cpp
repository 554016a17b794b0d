/*
 * Puts whole fighters together from rigs, controls, AI and sensing volumes. A stage fighter gets a
 * rig of each kind and leaves the choice to its assembly at start, while sandbox fighters and
 * clones get a single rig and are assembled on the spot. Both ways share the same helpers and
 * depend on their order: components are looked up on the root as they are wired, so whatever is
 * looked up must have been added before.
 */
#include "content/fighter_roots.h"

#include <string>
#include <vector>

#include "ai/ai_actuator.h"
#include "ai/ai_state_machine.h"
#include "ai/ai_trigger.h"
#include "ai/ai_trigger_object.h"
#include "combat/attack_control_single.h"
#include "combat/jumping_control_single.h"
#include "combat/skills_control_single.h"
#include "combat/tap_latch.h"
#include "content/combat_content.h"
#include "content/rig_templates.h"
#include "core/if_trigger.h"
#include "fighter/create_player_single.h"
#include "fighter/fighter_command_control.h"
#include "fighter/mobility_control_single.h"
#include "fighter/my_joystick_pack.h"
#include "platform/debug.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/sphere_collider.h"

namespace Content {
namespace {

// Hangs the sensor under the trunk so that it moves with the fighter. The caller adds the collider
// that gives it its shape. An absent tag list sets no limit on tags.
GameObject* Volume(const char* name, GameObject* body, GameObject* rigRoot, const Vector3& centre,
                   std::optional<IfTrigger::TagList> tags) {
  GameObject* go = NewGameObject(name, body->transform());
  go->transform()->SetLocalPosition(centre);
  auto* sensor = go->AddComponent<IfTrigger>();
  sensor->noGame = rigRoot;  // never its own parts
  sensor->tagList = std::move(tags);
  sensor->ifRigidbody = true;
  return go;
}

// The AI parts of a fighter root, wired to the root's own controls.
void AddAI(GameObject* root) {
  // The four controls are looked up now, so they must already be on the root; one added later
  // would leave its reference null.
  auto* table = root->AddComponent<AIStateMachine>();
  auto* actuator = root->AddComponent<AIActuator>();
  actuator->aIStateMachine = table;
  actuator->mobilitySingle = root->GetComponent<MobilityControlSingle>();
  actuator->attackSingle = root->GetComponent<AttackControlSingle>();
  actuator->jumpingSingle = root->GetComponent<JumpingControlSingle>();
  actuator->skillsSingle = root->GetComponent<SkillsControlSingle>();
  auto* trigger = root->AddComponent<AITrigger>();
  trigger->aIStateMachine = table;
  trigger->aIActuator = actuator;
}

void FillFighterRoot(GameObject* root, bool player) {
  root->tag = "Player";
  AddFighterControls(root, player);
  AddCombatControls(root, player);
  if (!player) AddAI(root);

  std::vector<Ref<GameObject>> rigs;
  // The loop index becomes both the kind and the place in the list, so the assembly can use a
  // RoleType value as an index. Skipping or reordering kinds would shift the rest.
  for (int k = 0; k < kRoleTypeCount; ++k) {
    const RoleType kind = static_cast<RoleType>(k);
    GameObject* rigRoot = BuildRig(kind, root->transform());
    // The clone template goes to each kind, though only the cloning one keeps it. Without it the
    // clones would be the standing sort.
    AddCombatParts(rigRoot, kind, true, AIClonePrefab(kind));  // a stage's clones fight
    AddAIVolumes(rigRoot);
    BindRigToRoot(root, rigRoot);
    rigs.emplace_back(rigRoot);
  }

  // Wired at start, once it has picked the rig.
  auto* assembly = root->AddComponent<CreatePlayerSingle>();
  assembly->gameObjects = std::move(rigs);
  // The two flags are opposites: an AI fighter draws its kind, a human's fighter takes the stored
  // one.
  assembly->ifAICreate = !player;
  assembly->ifPlayerPrefs = player;

  if (player) {
    // A human's input arrives as one command a tick, through the fighter's own controls.
    auto* latch = root->AddComponent<TapLatch>();
    // The latch, command and pack are created in this order because each later one is given a
    // pointer to the one before.
    latch->attack = root->GetComponent<AttackControlSingle>();
    auto* command = root->AddComponent<FighterCommandControl>();
    command->latch = latch;
    command->jumping = root->GetComponent<JumpingControlSingle>();
    command->skills = root->GetComponent<SkillsControlSingle>();
    auto* pack = root->AddComponent<MyJoystickPack>();
    pack->mobilitySingle = root->GetComponent<MobilityControlSingle>();
    pack->command = command;
    pack->ifJoystick = true;
  }
}

}  // namespace

const AIVolumeTuning& AIVolumes() {
  static const AIVolumeTuning tuning;
  return tuning;
}

void AddAIVolumes(GameObject* rigRoot) {
  auto* rig = rigRoot ? rigRoot->GetComponent<RoleGame>() : nullptr;
  if (!rig || !rig->body) {
    Debug::Log("AddAIVolumes: " + std::string(rigRoot ? rigRoot->name : "null") + " is not a rig");
    return;
  }
  BuildScope scope;
  const AIVolumeTuning& t = AIVolumes();
  GameObject* body = rig->body.Get();
  // The trunk's origin stands this high above the soles.
  const float feet = body->transform()->localPosition().y;

  GameObject* trace = Volume("TraceVolume", body, rigRoot, Vector3(0), IfTrigger::TagList{"PlayerBody"});
  auto* sphere = trace->AddComponent<SphereCollider>();
  sphere->radius = t.traceRadius;
  // As a trigger the volume reports what enters it without pushing it away. The same holds for the
  // two boxes below.
  sphere->isTrigger = true;

  GameObject* attack =
      Volume("AttackVolume", body, rigRoot, t.attackCentre, IfTrigger::TagList{"PlayerBody", "PlayerHead"});
  // With the default values the box reaches from 0.2 to 0.9 ahead of the trunk's origin and from
  // 0.2 below it to 0.9 above.
  auto* near = attack->AddComponent<BoxCollider>();
  near->size = t.attackSize;
  near->isTrigger = true;

  // Anything with a body of its own in front of the feet: a fighter, a prop, a fallen body.
  GameObject* jump = Volume("JumpVolume", body, rigRoot,
                            Vector3(0, -feet + t.jumpHeightAboveFeet + t.jumpSize.y * 0.5f, t.jumpAhead), std::nullopt);
  // The centre is raised by half the box's height, so jumpHeightAboveFeet is its lower edge: 0.3 +
  // 0.175 = 0.475 for the centre, and the box covers 0.3 to 0.65 above the soles. Ahead it covers
  // 0.275 to 0.625.
  auto* low = jump->AddComponent<BoxCollider>();
  low->size = t.jumpSize;
  low->isTrigger = true;

  // Placed on the rig and not on the fighter root, so each of a stage fighter's rigs brings its
  // own three volumes.
  auto* objects = rigRoot->AddComponent<AITriggerObject>();
  objects->traceObject = trace;
  objects->attackObject = attack;
  objects->jumpingObject = jump;
}

GameObject* SpawnFighterRoot(Scene& scene, bool player, Vector3 position) {
  BuildScope scope;
  GameObject* root = scene.CreateGameObject(player ? "PlayerFighter" : "AIFighter");
  // Placed before it is filled, so the rigs are built under a root that already stands in its
  // final position.
  root->transform()->SetPosition(position);
  FillFighterRoot(root, player);
  return root;
}

Prefab FighterRootPrefab(bool player) {
  return Prefab{player ? "PlayerFighter" : "AIFighter", [player](GameObject* root) { FillFighterRoot(root, player); }};
}

CreatePlayerSingle* AssembleSingleRig(GameObject* root, GameObject* rigRoot) {
  auto* assembly = root->AddComponent<CreatePlayerSingle>();
  assembly->gameObjects = std::vector<Ref<GameObject>>{Ref<GameObject>(rigRoot)};
  assembly->ifAICreate = false;  // nothing to draw
  assembly->ifPlayerPrefs = false;
  // The list holds one rig, so index 0 is the only valid choice. It must be picked before WireAI,
  // which connects the AI to the picked rig.
  assembly->SetPlayer(0);
  assembly->WireAI();
  return assembly;
}

// The order matters: the rig is parented before its combat parts read the parent, the controls
// exist before AddAI and BindRigToRoot look them up, and the assembly comes last because it wires
// everything present at that moment.
RoleGame* BuildSingleRigFighter(GameObject* root, RoleType kind, bool player, bool withSkill, bool ai) {
  root->tag = "Player";
  GameObject* rigRoot = BuildRig(kind, root->transform());
  AddCombatParts(rigRoot, kind, withSkill);
  if (ai) AddAIVolumes(rigRoot);
  AddFighterControls(root, player);
  AddCombatControls(root, player);
  if (ai) AddAI(root);
  BindRigToRoot(root, rigRoot);
  AssembleSingleRig(root, rigRoot);
  return rigRoot->GetComponent<RoleGame>();
}

// The kind is captured by value because the template is run later, at each instantiation. The
// result has no skill and no AI.
Prefab ClonePrefab(RoleType kind) {
  return Prefab{std::string(RoleTypeName(kind)) + "Clone",
                [kind](GameObject* root) { BuildSingleRigFighter(root, kind, false, false, false); }};
}

// Assembled as it is built: the skill reads the clones' trunks and ignore lists as soon as
// they exist.
Prefab AIClonePrefab(RoleType kind) {
  // Differs from ClonePrefab only in the last argument, which adds the sensing volumes and the AI.
  // The name is the same for both.
  return Prefab{std::string(RoleTypeName(kind)) + "Clone",
                [kind](GameObject* root) { BuildSingleRigFighter(root, kind, false, false, true); }};
}

}  // namespace Content

/*
 * Chooses one fighter rig out of a list of candidates, points the control components on this
 * object at the rig's parts, and can later put the rig back into its start pose. Start picks
 * through CreatePlayer or AICreatePlayer; both lead to SetPlayer, which fills gamePlayer and the
 * cached control pointers. The pose is recorded after that, because it needs valueId and the parts
 * that are active by then. ResetPlayerGameObject replays the recorded pose, while ResetPlayer
 * switches the cached controls on or off and leaves the pose alone.
 */
#include "fighter/create_player_single.h"

#include <functional>
#include <stdexcept>

#include "ai/ai_trigger.h"
#include "ai/ai_trigger_object.h"
#include "combat/attack_control_single.h"
#include "combat/down_control_single.h"
#include "combat/jumping_control_single.h"
#include "combat/skill_manager.h"
#include "combat/skills_control_single.h"
#include "combat/volume_control_single.h"
#include "core/event_center.h"
#include "core/if_collision.h"
#include "core/if_trigger.h"
#include "fighter/balance_control_single.h"
#include "fighter/mobility_control_single.h"
#include "fighter/role_game.h"
#include "frontend/start_sound.h"
#include "platform/debug.h"
#include "platform/physics/hinge_joint.h"
#include "platform/physics/rigidbody.h"
#include "platform/stored_settings.h"
#include "platform/telemetry.h"
#include "platform/time.h"

namespace {
// The root goes in whatever its own active state; an inactive child is left out together with
// everything below it. Parents come before their children.
void CollectActive(GameObject* go, std::vector<Ref<GameObject>>& out) {
  out.emplace_back(go);
  for (Transform* child : go->transform()->children())
    if (child->gameObject()->activeSelf()) CollectActive(child->gameObject(), out);
}

// An empty reference and a missing component both give null, so callers need a single test.
template <class T>
T* SensorOn(const Ref<GameObject>& go) {
  return go ? go->GetComponent<T>() : nullptr;
}
}  // namespace

void CreatePlayerSingle::Start() {
  if (ifAICreate) AICreatePlayer();
  else CreatePlayer();
  if (gamePlayer) RecordStartPose();
}

// valueId is read as a list index here, whereas CreatePlayer fills it with the role kind, so
// candidates must sit at the index equal to their kind.
void CreatePlayerSingle::RecordStartPose() {
  if (!gameObjects || gameObjects->empty()) return;  // a rig given without candidates has no start pose
  if (valueId < 0 || valueId >= static_cast<int>(gameObjects->size()) || !(*gameObjects)[valueId]) {
    Debug::Log(gameObject()->name + ": no rig at index " + std::to_string(valueId) + ", start pose not recorded");
    return;
  }
  ObjectList objects;
  CollectActive((*gameObjects)[valueId].Get(), objects);
  // The four lists run parallel to objects: entry i of each belongs to object i. emplace also
  // discards an earlier recording.
  vector3Starts.emplace();
  angles3Starts.emplace();
  scaleStarts.emplace();
  activeStarts.emplace();
  for (const Ref<GameObject>& go : objects) {
    const Transform* t = go->transform();
    vector3Starts->push_back(t->localPosition());
    angles3Starts->push_back(t->localEulerAngles());
    scaleStarts->push_back(t->localScale());
    activeStarts->push_back(go->activeSelf());
  }
  // Moved only after the loop has finished reading objects. Until this is set,
  // ResetPlayerGameObject does nothing.
  transformStarts = std::move(objects);
}

int CreatePlayerSingle::StoredRoleType() {
  const int stored = StoredSettings::GetInt("RoleType");
  if (stored >= 0 && stored < kRoleTypeCount) return stored;
  // A damaged or hand-edited setting would otherwise leave the player with no fighter at all.
  Debug::Log("Stored \"RoleType\" " + std::to_string(stored) + " is not a fighter kind; using 0 (" +
             RoleTypeName(static_cast<RoleType>(0)) + ")");
  return 0;
}

// Candidates without a RoleGame are passed over and keep their active state. If two share the
// wanted kind, both are switched on and gamePlayer ends as the later one.
void CreatePlayerSingle::CreatePlayer() {
  if (!gameObjects || gameObjects->empty() || !ifPlayerPrefs) return;
  // A seat brings its own kind; the single player's is the stored one.
  int stored = seatKind >= 0 && seatKind < kRoleTypeCount ? seatKind : StoredRoleType();
  for (size_t i = 0; i < gameObjects->size(); ++i) {
    GameObject* entry = (*gameObjects)[i].Get();
    RoleGame* rig = entry ? entry->GetComponent<RoleGame>() : nullptr;
    if (!rig) continue;
    if (static_cast<int>(rig->roleType) == stored) {
      entry->SetActive(true);
      SetPlayer(static_cast<int>(i));
      // The bus compares exact argument types, so Get() matters: it sends a plain GameObject
      // pointer, and listeners must be registered for that type. A mismatch raises an exception
      // that is not caught here.
      if (followed) EventCenter::Broadcast(EventTypes::SetFollowPlayer, rig->body.Get());
    } else {
      entry->SetActive(false);
    }
  }
  valueId = stored;
}

// Counts the other tagged players holding this index, leaving out our own valueId. With one other
// holder, kSpecialIndex is refused (count 1), while another index passes as long as kMaxSameIndex
// is above 1.
bool CreatePlayerSingle::DrawAccepted(int gameInte) const {
  int count = 0;
  for (GameObject* root : GameObject::FindGameObjectsWithTag("Player")) {
    if (root == gameObject()) continue;
    auto* other = root->GetComponent<CreatePlayerSingle>();
    if (other && other->valueId == gameInte) ++count;
  }
  return gameInte == kSpecialIndex ? count == 0 : count < kMaxSameIndex;
}

void CreatePlayerSingle::RandomCreatePlayer() {
  try {
    if (!gameObjects || gameObjects->empty()) return;
    for (const Ref<GameObject>& entry : *gameObjects)
      if (entry) entry->SetActive(false);
    const int length = static_cast<int>(gameObjects->size());
    int gameInte = Random::Range(0, length);
    // Leaves with all candidates switched off and gamePlayer untouched; AICreatePlayer checks for
    // that.
    if (GameObject::FindGameObjectsWithTag("Player").empty()) return;
    int tested = 1;
    while (!DrawAccepted(gameInte)) {
      Telemetry::Count(gameObject(), "drawsRejected");
      gameInte = Random::Range(0, length);
      // The bound ends the loop even when no index is acceptable. The replacement is drawn before
      // this check, so with a limit of 2, draws 1 and 2 are tested and draw 3 is used untested.
      if (tested == kMaxCheckedDraws) break;  // the 101st draw is taken as it comes
      ++tested;
    }
    GameObject* chosen = gameObjects->at(static_cast<size_t>(gameInte)).Get();
    // Jumps to the silent catch below, so gamePlayer and valueId keep their former values.
    if (!chosen) throw std::runtime_error("empty candidate");
    chosen->SetActive(true);
    SetPlayer(gameInte);
    valueId = gameInte;
  } catch (...) {
  }
}

void CreatePlayerSingle::AICreatePlayer() {
  if (!gameObjects || gameObjects->empty()) return;
  RandomCreatePlayer();
  if (!GetComponent<AITrigger>()) return;
  // Reached when the random draw gave no rig. This second draw does not ask DrawAccepted, so the
  // sharing limits do not apply to it.
  if (!gamePlayer) {
    const int drawn = Random::Range(0, static_cast<int>(gameObjects->size()));
    if (!(*gameObjects)[drawn]) return;
    valueId = drawn;
    gamePlayer = (*gameObjects)[drawn];
  }
  WireAI();
}

void CreatePlayerSingle::WireAI() {
  auto* ai = GetComponent<AITrigger>();
  if (!ai || !gamePlayer || !gameObjects) return;
  auto* objects = gamePlayer->GetComponent<AITriggerObject>();
  // All three sensor objects must be present, otherwise none of the triggers is wired.
  if (!objects || !objects->traceObject || !objects->attackObject || !objects->jumpingObject) return;
  if (auto* s = objects->traceObject->GetComponent<IfTrigger>()) ai->traceTrigger = s;
  if (auto* s = objects->attackObject->GetComponent<IfTrigger>()) ai->attackTrigger = s;
  if (auto* s = objects->jumpingObject->GetComponent<IfTrigger>()) ai->jumpingTrigger = s;
  // Created only when absent, so entries already there stay. The loop appends the bodies of all
  // candidates, not just the chosen one, and a repeated call would append them again.
  if (!ai->noObjects) ai->noObjects.emplace();
  for (const Ref<GameObject>& entry : *gameObjects) {
    RoleGame* rig = entry ? entry->GetComponent<RoleGame>() : nullptr;
    if (rig && rig->body) ai->noObjects->emplace_back(rig->body.Get());
  }
}

// Wiring goes from what needs only the rig to what needs its body, so a rig without a body still
// gets its skills and attack links. The pointers cached here are what ResetPlayer works on; those
// not reached stay as they were.
void CreatePlayerSingle::SetPlayer(int gameInte) {
  try {
    if (!gameObjects) throw std::runtime_error("no candidate rigs");
    // A negative index turns into a huge size_t, so at() throws for it just as for one past the
    // end.
    gamePlayer = gameObjects->at(static_cast<size_t>(gameInte));
    RoleGame* rig = gamePlayer ? gamePlayer->GetComponent<RoleGame>() : nullptr;
    if (!rig) return;

    volumeSingle = GetComponent<VolumeControlSingle>();
    skillsSingle = GetComponent<SkillsControlSingle>();
    if (skillsSingle)
      if (auto* skills = rig->GetComponent<SkillManager>()) skillsSingle->skillManager = skills;
    attackSingle = GetComponent<AttackControlSingle>();
    if (attackSingle) {
      attackSingle->animator = rig->animator;
      attackSingle->roleGame = rig;
    }
    GameObject* body = rig->body.Get();
    if (!body) return;

    mobilitySingle = GetComponent<MobilityControlSingle>();
    if (mobilitySingle) {
      mobilitySingle->game = body;
      if (auto* hinge = SensorOn<HingeJoint>(rig->leftLeg)) mobilitySingle->leftHingeJoint = hinge;
      if (auto* hinge = SensorOn<HingeJoint>(rig->rightLeg)) mobilitySingle->rightHingeJoint = hinge;
    }
    balanceSingle = GetComponent<BalanceControlSingle>();
    if (balanceSingle) balanceSingle->game = body;
    jumpingSingle = GetComponent<JumpingControlSingle>();
    if (jumpingSingle) {
      // Emptied first so that a second call does not keep the previous rig's leg sensors.
      jumpingSingle->ifCollisions = {};
      jumpingSingle->game = body;
      for (const Ref<GameObject>& leg : {rig->leftLeg, rig->rightLeg})
        if (auto* sensor = SensorOn<IfCollision>(leg)) jumpingSingle->ifCollisions.emplace_back(sensor);
    }

    downSingle = GetComponent<DownControlSingle>();
    if (!downSingle) return;
    downSingle->roleGame = rig;
    downSingle->games.at(0) = rig->head;
    downSingle->games.at(1) = rig->chest;
    downSingle->games.at(2) = rig->body;
    if (auto* sound = body->GetComponent<StartSound>()) downSingle->startSound = sound;
  } catch (...) {
    // The text says that switching the character failed. Callers are not told: they carry on, and
    // links made before the failure remain.
    Debug::Log("切换角色失败！");
  }
}

// Parts that were inactive at recording time are not in the list and stay untouched, apart from
// the root. Destroyed parts are skipped without shifting the indices of the rest.
void CreatePlayerSingle::ResetPlayerGameObject() {
  if (!transformStarts || !vector3Starts || !angles3Starts) return;
  const ObjectList& objects = *transformStarts;
  for (size_t i = 0; i < objects.size(); ++i) {
    GameObject* go = objects[i].Get();
    if (!go) continue;
    if (auto* rb = go->GetComponent<Rigidbody>()) {
      // Writing a pose does not by itself stop a moving body; without this the rig would carry its
      // old momentum into the start pose.
      rb->SetVelocity(Vector3(0));
      rb->SetAngularVelocity(Vector3(0));
    }
    Transform* t = go->transform();
    if (i < vector3Starts->size()) t->SetLocalPosition((*vector3Starts)[i]);
    if (i < angles3Starts->size()) t->SetLocalEulerAngles((*angles3Starts)[i]);
    if (scaleStarts && i < scaleStarts->size()) t->SetLocalScale((*scaleStarts)[i]);
    if (activeStarts && i < activeStarts->size()) go->SetActive((*activeStarts)[i]);
  }
}

void CreatePlayerSingle::ResetPlayer(bool b) {
  auto* ai = GetComponent<AITrigger>();
  if (b) {
    if (balanceSingle) balanceSingle->ifBalance = true;
    if (downSingle) downSingle->ifDown = true;
    if (mobilitySingle) mobilitySingle->ifMove = true;
    if (attackSingle) attackSingle->ifAttack = true;
    if (jumpingSingle) jumpingSingle->ifJumping = true;
    if (skillsSingle) skillsSingle->ifSkills = true;
    if (volumeSingle) volumeSingle->ResetVolume(true);
    if (ai) ai->SetEnabled(true);
    return;
  }
  // The AI is switched off before the controls it could drive.
  if (ai) ai->SetEnabled(false);
  if (balanceSingle) balanceSingle->ifBalance = false;
  if (downSingle) downSingle->ifDown = false;
  if (mobilitySingle) {
    mobilitySingle->ifMove = false;
    mobilitySingle->AnimatorMove(false);
  }
  if (attackSingle) {
    // Attack(false) runs while ifAttack is still set, unlike the movement case above, where the
    // flag is cleared first. Check what Attack reads before swapping these.
    attackSingle->Attack(false);
    attackSingle->ifAttack = false;
  }
  if (jumpingSingle) jumpingSingle->ifJumping = false;
  if (skillsSingle) skillsSingle->ifSkills = false;
  if (volumeSingle) volumeSingle->ResetVolume(false);
}

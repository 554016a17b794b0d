/*
 * Decides once per call what the AI fighter does. TriggerExecute first picks a chase or a walk,
 * then handles the attack and jump volumes whatever that choice was. Starting a movement clears
 * Trace and Idle, and the actuator sets them again when it is over, which holds back a new choice
 * until then. Timed routines switch the decisions on after the start delay and make the skill
 * available again after its pause.
 */
#include "ai/ai_trigger.h"

#include <algorithm>

#include "ai/ai_actuator.h"
#include "ai/ai_state_machine.h"
#include "core/event_center.h"
#include "core/if_trigger.h"
#include "platform/time.h"

namespace {
using AIStatus = AIStateMachine::AIStatus;

CallBack<bool> IfAIListener(AITrigger* self) { return CallBack<bool>::Of(self, &AITrigger::OnAITrigger); }
}  // namespace

// Falls back to the own list when no sensor was bound or the bound one is gone, so there is a
// valid list to return in either case.
AITrigger::ObjectList& AITrigger::CandidateList::operator*() {
  if (IfTrigger* s = sensor_.Get()) return s->triggerObjectList;
  return own_;
}

void AITrigger::CandidateList::Bind(IfTrigger* sensor) { sensor_ = sensor; }

bool AITrigger::CandidateList::IsSensorList(const IfTrigger* sensor) const {
  return sensor && sensor_.Get() == sensor;
}

void AITrigger::Awake() { EventCenter::AddListener(EventTypes::IfAI, IfAIListener(this)); }

void AITrigger::OnDestroy() {
  if (EventCenter::HasEntry(EventTypes::IfAI)) EventCenter::RemoveListener(EventTypes::IfAI, IfAIListener(this));
}

void AITrigger::OnAITrigger(bool b) { ifAITrigger = b; }

void AITrigger::Start() {
  if (AIStateMachine* table = aIStateMachine.Get()) {
    table->SetAIStatus(AIStatus::Trace, true);
    table->SetAIStatus(AIStatus::Idle, true);
    table->SetAIStatus(AIStatus::Skills, true);
  }
  StartCoroutine(OnTimeAITrigger());
}

Routine AITrigger::OnTimeAITrigger() {
  co_await WaitForSeconds{kStartDelay};
  ifAITrigger = true;
}

Routine AITrigger::OnIfSkills() {
  co_await WaitForSeconds{kSkillsPause};
  ifSkills = true;
}

// Compares by transform and skips dead entries. A null object or a missing list counts as not
// contained.
bool AITrigger::IfContain(GameObject* game, const ObjectList* games) {
  if (!game || !games) return false;
  for (const Ref<GameObject>& entry : *games)
    if (GameObject* g = entry.Get(); g && g->transform() == game->transform()) return true;
  return false;
}

// The flags are cleared before the call, because RandomWalk sets them again at once when it cannot
// start a walk. In the reverse order both would stay false and no movement would be chosen any
// more.
void AITrigger::StartRandomWalk() {
  AIStateMachine* table = aIStateMachine.Get();
  table->SetAIStatus(AIStatus::Idle, false);
  table->SetAIStatus(AIStatus::Trace, false);
  aIActuator->RandomWalk();
}

void AITrigger::TriggerExecute() {
  if (!ifAITrigger || !aIActuator || !traceTrigger || !attackTrigger || !jumpingTrigger || !aIStateMachine) return;
  // Destroys wait for the end of the frame, so the references checked here hold for the whole decision.
  const bool trace = aIStateMachine->GetAIStatus(AIStatus::Trace);
  const bool idle = aIStateMachine->GetAIStatus(AIStatus::Idle);

  // Trace goes first; Idle leads to a walk when the trace volume is empty or Trace is off.
  if (trace && traceTrigger->ifTrigger) {
    gameObjects.Bind(traceTrigger.Get());
    ObjectList& list = *gameObjects;
    bool walk = list.empty();
    if (!walk) {
      if (noObjects)
        noObjects->erase(std::remove_if(noObjects->begin(), noObjects->end(),
                                        [](const Ref<GameObject>& r) { return !r; }),
                         noObjects->end());
      list.erase(std::remove_if(list.begin(), list.end(),
                                [this](const Ref<GameObject>& r) {
                                  GameObject* g = r.Get();
                                  // The null test has to come first, since the tag is read through
                                  // g.
                                  return !g || IfContain(g, noObjects) || g->tag != "PlayerBody";
                                }),
                 list.end());
      walk = list.empty();
    }
    if (walk) {
      StartRandomWalk();
    } else {
      // The list is not empty here and the upper bound is exclusive, so the index is in range:
      // three entries give 0, 1 or 2.
      GameObject* picked = list[static_cast<size_t>(Random::Range(0, static_cast<int>(list.size())))].Get();
      if (picked && !IfContain(picked, noObjects)) {
        // Cleared before TraceTarget for the same reason as in StartRandomWalk: a chase that
        // cannot start sets both again at once.
        aIStateMachine->SetAIStatus(AIStatus::Trace, false);
        aIStateMachine->SetAIStatus(AIStatus::Idle, false);
        aIActuator->TraceTarget(picked);
      }
    }
  } else if (idle) {
    StartRandomWalk();
  }
  const bool skills = aIStateMachine->GetAIStatus(AIStatus::Skills);
  if (attackTrigger->ifTrigger) {
    // With the volume occupied throughout, the skill fires at 0 s, the actuator clears the Skills
    // flag at about 1 s, plain attacks follow from then on, and at about 5 s the next skill is
    // due.
    if (ifSkills) {
      ifSkills = false;
      StartCoroutine(OnIfSkills());
      aIActuator->SkillsTrigger();
      aIStateMachine->SetAIStatus(AIStatus::Skills, true);
    } else if (!skills) {
      aIActuator->StartAttack(true);
      aIStateMachine->SetAIStatus(AIStatus::Attack, true);
    }
  }
  if (jumpingTrigger->ifTrigger) {
    aIActuator->JumpingTrigger();
    aIStateMachine->SetAIStatus(AIStatus::Jumping, true);
  } else {
    aIStateMachine->SetAIStatus(AIStatus::Jumping, false);
  }
}

/*
 * Carries out the AI fighter's decisions as coroutines that wait, act for the time that has passed
 * and wait again. A chase ends by asking for a random walk, and a walk ends by setting the Trace
 * and Idle flags, which lets the decision step choose a new movement. The component references are
 * looked up again after a wait, because their objects may have gone in the meantime.
 */
#include "ai/ai_actuator.h"

#include <algorithm>
#include <stdexcept>

#include "ai/ai_state_machine.h"
#include "combat/attack_control_single.h"
#include "combat/jumping_control_single.h"
#include "combat/skills_control_single.h"
#include "fighter/mobility_control_single.h"
#include "platform/telemetry.h"
#include "platform/time.h"

namespace {
using AIStatus = AIStateMachine::AIStatus;
using Move = MobilityControlSingle::IMoveStatus;
}  // namespace

// Turns passes into seconds: 45 passes give a length of 0.75 s. With zero passes the clock is done
// from the start.
AIActuator::PassClock::PassClock(int passes)
    : length_(passes * static_cast<double>(kPassSeconds)), last_(Time::timeAsDouble) {}

bool AIActuator::PassClock::Done() const { return length_ - done_ <= kSlack * kPassSeconds; }

AIActuator::PassClock::Share AIActuator::PassClock::Advance() {
  const double now = Time::timeAsDouble;
  const double before = done_;
  // Clamped at both ends: a clock that steps back adds nothing, and the last frame counts just for
  // what is left. With 0.74 s of 0.75 s used, a frame of 0.016 s yields 0.01 s.
  done_ = std::min(length_, done_ + std::max(0.0, now - last_));
  last_ = now;
  if (Done()) done_ = length_;  // a rounding crumb is no pass of its own
  // Keeps the division below from dividing by zero.
  if (length_ <= 0) return {};
  return {static_cast<float>(done_ - before), static_cast<float>((done_ - before) / length_)};
}

void AIActuator::ResetTrace() {
  if (!aIStateMachine) return;
  aIStateMachine->SetAIStatus(AIStatus::Trace, true);
  aIStateMachine->SetAIStatus(AIStatus::Idle, true);
}

void AIActuator::RandomWalk() {
  if (!ifRandomWalk || !mobilitySingle || !aIStateMachine) {
    ResetTrace();
    return;
  }
  // The upper bound of Random::Range is exclusive for integers, hence the + 1.
  const int angle = Random::Range(kMinWalkTurn, kMaxWalkTurn + 1);
  ifRandomWalk = false;
  Telemetry::Count(gameObject(), "randomWalks");
  StartCoroutine(OnRandomWalk(Vector3(0, static_cast<float>(angle), 0)));
}

Routine AIActuator::OnRandomWalk(Vector3 v) {
  // This early exit must also set ifRandomWalk again, or no later walk could begin.
  if (!mobilitySingle || !mobilitySingle->game || !mobilitySingle->ifMove) {
    ResetTrace();
    if (mobilitySingle) mobilitySingle->ForwardMove(Move::stop);
    ifRandomWalk = true;
    co_return;
  }
  const int n = Random::Range(kMinWalkPasses, kMaxWalkPasses + 1);
  PassClock clock(n);
  while (!clock.Done()) {
    // A fighter that cannot move ends the walk at once.
    if (!mobilitySingle || !mobilitySingle->ifMove) break;
    co_await WaitForSeconds{kPassWait};
    const PassClock::Share share = clock.Advance();
    MobilityControlSingle* mobility = mobilitySingle.Get();
    // Goes back to the loop, whose first check ends the walk when the reference is gone.
    if (!mobility) continue;
    if (GameObject* game = mobility->game.Get()) {
      Transform* t = game->transform();
      // The fractions of a full walk add up to one, so it turns by v in total. With 45 degrees
      // over 45 passes, a frame of 1/60 s turns 1 degree and one of 1/30 s turns 2.
      t->SetLocalEulerAngles(t->localEulerAngles() + v * share.fraction);
    }
    mobility->ForwardMove(Move::forward, share.seconds);
  }
  ResetTrace();
  if (mobilitySingle) mobilitySingle->ForwardMove(Move::stop);
  ifRandomWalk = true;
}

void AIActuator::TraceTarget(GameObject* targetObject) {
  // The decision step has cleared Trace and Idle before this call. They are set again here, or the
  // fighter would choose no further movement.
  if (!targetObject || !mobilitySingle || !aIStateMachine) {
    ResetTrace();
    return;
  }
  Telemetry::Count(gameObject(), "chases");
  Telemetry::Count(gameObject(), "chaseTag:" + targetObject->tag);
  StartCoroutine(OnTraceTarget(targetObject));
}

// Holds the target as a Ref, so one destroyed during a wait reads as null and ends the chase.
Routine AIActuator::OnTraceTarget(Ref<GameObject> targetObject) {
  PassClock clock(kChasePasses);
  while (!clock.Done()) {
    co_await WaitForSeconds{kPassWait};
    const PassClock::Share share = clock.Advance();
    try {
      GameObject* target = targetObject.Get();
      MobilityControlSingle* mobility = mobilitySingle.Get();
      if (!target || !mobility || target->tag == "Die") break;
      // While the fighter cannot move, it neither turns nor steps, but the chase time runs on.
      if (mobility->ifMove) {
        GameObject* game = mobility->game.Get();
        LookTarget(game, target, share.seconds);
        if (!game) throw std::runtime_error("no trunk");
        const float distance = Math::Distance(game->transform()->position(), target->transform()->position());
        // Within 0.5 of the target the fighter stands but keeps turning, and it sets off again if
        // the target moves away.
        mobility->ForwardMove(distance > kStopDistance ? Move::forward : Move::stop, share.seconds);
      }
    } catch (...) {
      break;
    }
  }
  if (mobilitySingle) mobilitySingle->ForwardMove(Move::stop);
  RandomWalk();
}

void AIActuator::LookTarget(GameObject* orObject, GameObject* target) {
  LookTarget(orObject, target, Time::deltaTime);
}

void AIActuator::LookTarget(GameObject* orObject, GameObject* target, float stepTime) {
  if (!orObject || !target) return;
  try {
    Transform* t = orObject->transform();
    const Vector3 f = t->forward();
    const Vector3 d = target->transform()->position() - t->position();
    // +Y of f x d is positive when the target is on the right, seen from above.
    const float s = glm::cross(f, d).y;
    // Zero means the target is straight ahead or behind, so there is no side to turn to.
    if (s == 0) return;
    // At 150 degrees per second, a pass of 1/60 s turns 2.5 degrees.
    const float step = rotationSpeed * stepTime;
    t->Rotate(Vector3(0, s > 0 ? step : -step, 0), Space::Self);
  } catch (...) {
  }
}

void AIActuator::StartAttack(bool ifAttack) {
  if (attackSingle) attackSingle->Attack(ifAttack);
}

void AIActuator::JumpingTrigger() {
  if (!ifJumping || !jumpingSingle) return;
  // The decision step calls this each frame while the jump volume is occupied; the flag keeps
  // further jumps from piling up during the delay.
  ifJumping = false;
  StartCoroutine(OnJumpingTrigger());
}

Routine AIActuator::OnJumpingTrigger() {
  co_await WaitForSeconds{kJumpDelay};
  ifJumping = true;
  if (jumpingSingle) jumpingSingle->Jumping();
}

void AIActuator::SkillsTrigger() {
  if (!skillsSingle || !aIStateMachine) {
    StartCoroutine(OnSkillsTrigger());
    return;
  }
  if (!ifSkills) return;
  ifSkills = false;
  StartCoroutine(OnSkillsTrigger());
  skillsSingle->Skills();
}

Routine AIActuator::OnSkillsTrigger() {
  co_await WaitForSeconds{kSkillFollowUp};
  ifSkills = true;
  // Plain attacks are held back while Skills is set, so clearing it here lets them start a second
  // after the skill.
  if (aIStateMachine) aIStateMachine->SetAIStatus(AIStatus::Skills, false);
}

#pragma once
#include "platform/component.h"

class AIStateMachine;
class AttackControlSingle;
class JumpingControlSingle;
class MobilityControlSingle;
class SkillsControlSingle;

// The AI fighter's actions: random walks, chases, strikes, jumps and the skill, each a routine
// that gives one command a frame and then hands control back through the status table.
class AIActuator : public Component {
 public:
  Ref<AIStateMachine> aIStateMachine;
  Ref<MobilityControlSingle> mobilitySingle;
  Ref<AttackControlSingle> attackSingle;
  Ref<JumpingControlSingle> jumpingSingle;
  Ref<SkillsControlSingle> skillsSingle;
  bool ifRandomWalk = true;  // no walk is running
  bool ifJumping = true;     // no jump is pending
  bool ifSkills = true;      // no skill follow-up is pending
  float rotationSpeed = 150;  // degrees per second while turning toward a chased target

  // Shorter than any frame: each pass of a walk or chase takes one frame.
  static constexpr float kPassWait = 0.006f;
  static constexpr int kMinWalkPasses = 40, kMaxWalkPasses = 49;
  static constexpr int kMinWalkTurn = -90, kMaxWalkTurn = 89;
  static constexpr int kChasePasses = 200;
  static constexpr float kStopDistance = 0.5f;
  static constexpr float kJumpDelay = 0.09f;
  static constexpr float kSkillFollowUp = 1;

  bool WantsUpdate() const override { return false; }

  void RandomWalk();
  Routine OnRandomWalk(Vector3 v);
  void TraceTarget(GameObject* targetObject);
  Routine OnTraceTarget(Ref<GameObject> targetObject);
  void ResetTrace();
  void LookTarget(GameObject* orObject, GameObject* target);
  void StartAttack(bool ifAttack);
  void JumpingTrigger();
  Routine OnJumpingTrigger();
  void SkillsTrigger();
  Routine OnSkillsTrigger();
};

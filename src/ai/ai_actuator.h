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

  // Shorter than any frame: a walk or chase acts once a frame.
  static constexpr float kPassWait = 0.006f;
  // A pass is one frame at the 60 a second the AI was tuned at. Walks and chases last their
  // passes in time, not in frames, and each frame does the share of the passes it covers, so a
  // fighter walks as far and turns as much at 30 as at 240 frames a second.
  static constexpr float kPassSeconds = 1.f / 60;
  static constexpr int kMinWalkPasses = 40, kMaxWalkPasses = 49;
  static constexpr int kMinWalkTurn = -90, kMaxWalkTurn = 89;
  static constexpr int kChasePasses = 200;
  static constexpr float kStopDistance = 0.5f;
  static constexpr float kJumpDelay = 0.09f;
  static constexpr float kSkillFollowUp = 1;

  // The time a walk or chase has used of its passes, measured from its start; each resume takes
  // the share of the time since the one before (a frame, or more where the wait spans frames).
  class PassClock {
   public:
    struct Share {
      float seconds = 0;   // of walking this frame
      float fraction = 0;  // of the whole walk or chase
    };
    explicit PassClock(int passes);
    bool Done() const;
    Share Advance();

   private:
    static constexpr double kSlack = 1e-3;  // of a pass: summed frame times come out a little short
    double length_;
    double done_ = 0;
    double last_;
  };

  bool WantsUpdate() const override { return false; }

  void RandomWalk();
  Routine OnRandomWalk(Vector3 v);
  void TraceTarget(GameObject* targetObject);
  Routine OnTraceTarget(Ref<GameObject> targetObject);
  void ResetTrace();
  void LookTarget(GameObject* orObject, GameObject* target);
  // The turn of a chase pass that covered stepTime seconds.
  void LookTarget(GameObject* orObject, GameObject* target, float stepTime);
  void StartAttack(bool ifAttack);
  void JumpingTrigger();
  Routine OnJumpingTrigger();
  void SkillsTrigger();
  Routine OnSkillsTrigger();
};

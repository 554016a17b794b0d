#pragma once
#include <optional>
#include <vector>

#include "platform/component.h"

class AIActuator;
class AIStateMachine;
class IfTrigger;

// AI perception and decision: chases a fighter body sensed in the trace volume or wanders, and
// fires the attack, skill and jump reflexes when the attack or jump volume is occupied.
// AIManager runs TriggerExecute once a frame; nothing here waits.
class AITrigger : public Component {
 public:
  using ObjectList = std::vector<Ref<GameObject>>;

  // The candidate list. Empty at first; once a decision has read the trace sensor it is that
  // sensor's own list, not a copy, so what the decision removes is gone from the sensor too.
  class CandidateList {
   public:
    ObjectList& operator*();
    ObjectList* operator->() { return &**this; }
    void Bind(IfTrigger* sensor);
    bool IsSensorList(const IfTrigger* sensor) const;

   private:
    Ref<IfTrigger> sensor_;
    ObjectList own_;
  };

  Ref<AIStateMachine> aIStateMachine;
  Ref<AIActuator> aIActuator;
  Ref<IfTrigger> traceTrigger;
  Ref<IfTrigger> attackTrigger;
  Ref<IfTrigger> jumpingTrigger;
  // Bodies never chased: every rig body of this fighter, and for a clone its owner's body.
  std::optional<ObjectList> noObjects = ObjectList{};
  CandidateList gameObjects;
  bool ifAITrigger = false;  // decisions are made only while true
  bool ifSkills = true;      // the next attack chance fires the skill
  bool ifIdle = true;        // not consulted

  static constexpr float kStartDelay = 3;
  static constexpr float kSkillsPause = 5;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }

  void OnAITrigger(bool b);
  void TriggerExecute();
  Routine OnTimeAITrigger();
  Routine OnIfSkills();
  static bool IfContain(GameObject* game, const ObjectList* games);
  static bool IfContain(GameObject* game, const std::optional<ObjectList>& games) {
    return IfContain(game, games ? &*games : nullptr);
  }

 private:
  void StartRandomWalk();
};

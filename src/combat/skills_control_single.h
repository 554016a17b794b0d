#pragma once
#include "platform/component.h"

class SkillManager;

// The trigger in front of a rig's skills: passes a request on while skills are enabled and the
// cool-down has run out, then starts the cool-down.
class SkillsControlSingle : public Component {
 public:
  Ref<SkillManager> skillManager;
  float skillsTime = 1;  // seconds between two passed-on requests
  bool ifSkills = true;
  bool ifPlayer = false;

  void Awake() override;
  void OnDestroy() override;
  void Start() override;
  bool WantsUpdate() const override { return false; }

  void Skills();
  bool IfTimeSkills() const { return ifTimeSkills; }

 private:
  void OnIfSkill(bool b);
  Routine OnTimeSkills(float t);

  bool ifTimeSkills = false;  // set at start
};

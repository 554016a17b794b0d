/*
 * Two gates stand before a skill request: ifSkills, switched by the IfControlSkills event, and
 * ifTimeSkills, closed by each request that passes and opened by a timer. Requests before Start or
 * during the cool-down are dropped, not queued.
 */
#include "combat/skills_control_single.h"

#include "combat/skill_manager.h"
#include "core/event_center.h"

namespace {
CallBack<bool> SkillListener(SkillsControlSingle* self, void (SkillsControlSingle::*handler)(bool)) {
  return CallBack<bool>::Of(self, handler);
}
}  // namespace

void SkillsControlSingle::Awake() {
  EventCenter::AddListener(EventTypes::IfControlSkills, SkillListener(this, &SkillsControlSingle::OnIfSkill));
}

void SkillsControlSingle::OnDestroy() {
  if (EventCenter::HasEntry(EventTypes::IfControlSkills))
    EventCenter::RemoveListener(EventTypes::IfControlSkills, SkillListener(this, &SkillsControlSingle::OnIfSkill));
}

void SkillsControlSingle::Start() { ifTimeSkills = true; }

void SkillsControlSingle::OnIfSkill(bool b) { ifSkills = b; }

void SkillsControlSingle::Skills() {
  if (!ifSkills || !ifTimeSkills || !skillManager) return;
  // Closed before the call, so a request made from within Skill() is refused. With a skillsTime of
  // 1, requests at 0, 0.4 and 1.2 s give two passes, the first and the last.
  ifTimeSkills = false;
  skillManager->Skill();
  // The cool-down runs whether or not the skill itself did anything.
  StartCoroutine(OnTimeSkills(skillsTime));
}

Routine SkillsControlSingle::OnTimeSkills(float t) {
  co_await WaitForSeconds{t};
  ifTimeSkills = true;
}

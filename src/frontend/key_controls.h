#pragma once
#include "platform/component.h"

class AttackControlSingle;
class JumpingControlSingle;
class SkillsControlSingle;

// Keyboard play for the player's fighter: J strikes while held, Space jumps, K fires the skill.
class KeyControls : public Component {
 public:
  Ref<AttackControlSingle> attack;
  Ref<JumpingControlSingle> jumping;
  Ref<SkillsControlSingle> skills;

  void Update() override;
};

#pragma once
#include "platform/component.h"

class AttackControlSingle;
class JumpingControlSingle;
class SkillsControlSingle;
class TapLatch;

// Keyboard play for the player's fighter: J strikes while held (through the latch when one is
// set), Space jumps, K fires the skill.
class KeyControls : public Component {
 public:
  Ref<AttackControlSingle> attack;
  Ref<JumpingControlSingle> jumping;
  Ref<SkillsControlSingle> skills;
  Ref<TapLatch> latch;

  void Update() override;
};

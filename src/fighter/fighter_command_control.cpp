/*
 * Puts a command into its stored byte form, remembers it and drives the fighter's controls from
 * it. Strike acts on a change against the command applied before, while jump and skill act once
 * for each command that carries them.
 */
#include "fighter/fighter_command_control.h"

#include <cmath>

#include "combat/attack_control_single.h"
#include "combat/jumping_control_single.h"
#include "combat/skills_control_single.h"
#include "combat/tap_latch.h"

FighterCommand FighterCommandControl::Normalised(const FighterCommand& c) {
  FighterCommand n = c;
  n.stickX = StickAxisFromByte(QuantiseStickAxis(c.stickX));
  n.stickZ = StickAxisFromByte(QuantiseStickAxis(c.stickZ));
  // Past the byte's rounding only: a command once cut stays as it is when applied again.
  const float length = std::sqrt(n.stickX * n.stickX + n.stickZ * n.stickZ);
  // A stick at (1, 1) is 1.414 long; each axis becomes 0.707, byte 90, then 0.7087. That is 1.002
  // long, so a second pass leaves it alone.
  if (length > 1.01f) {
    n.stickX = StickAxisFromByte(QuantiseStickAxis(n.stickX / length));
    n.stickZ = StickAxisFromByte(QuantiseStickAxis(n.stickZ / length));
  }
  return n;
}

void FighterCommandControl::Apply(const FighterCommand& command) {
  const FighterCommand c = Normalised(command);
  // Must be read before current_ is replaced, or a press or release would never show.
  const bool wasStriking = current_.strike;
  current_ = c;
  if (c.strike != wasStriking) {
    if (TapLatch* l = latch.Get()) {
      if (c.strike) l->Press();
      else l->Release();
    } else if (AttackControlSingle* a = attack.Get()) {
      a->Attack(c.strike);
    }
  }
  if (c.jump)
    if (JumpingControlSingle* j = jumping.Get()) j->Jumping();
  if (c.skill)
    if (SkillsControlSingle* s = skills.Get()) s->Skills();
}

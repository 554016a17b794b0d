#pragma once
#include "fighter/fighter_command.h"
#include "platform/component.h"

class AttackControlSingle;
class JumpingControlSingle;
class SkillsControlSingle;
class TapLatch;

// On a human seat's fighter root: applies one FighterCommand a tick through the fighter's own
// controls. The stick is kept for MyJoystickPack (which turns the trunk and walks each step);
// a strike press and release go through the tap latch, jump and skill presses call the controls.
class FighterCommandControl : public Component {
 public:
  int seat = 0;
  Ref<TapLatch> latch;
  Ref<AttackControlSingle> attack;  // without a latch
  Ref<JumpingControlSingle> jumping;
  Ref<SkillsControlSingle> skills;

  bool WantsUpdate() const override { return false; }

  // The stick is taken as stored (one byte an axis) and cut to the unit disc, so a live,
  // replayed or networked command moves the fighter the same way.
  void Apply(const FighterCommand& command);
  // The last command applied.
  const FighterCommand& current() const { return current_; }
  Vector3 Stick() const { return Vector3(current_.stickX, 0, current_.stickZ); }

  // A command as it would be applied: quantised stick in the unit disc.
  static FighterCommand Normalised(const FighterCommand& command);

 private:
  FighterCommand current_;
};

#pragma once
#include "platform/component.h"

class AttackControlSingle;

// Enables or disables a fighter's attack and forwards one attack input.
class SetAttackControl : public Component {
 public:
  Ref<AttackControlSingle> attackControlSingle;

  void SetAttack(bool ifStart, bool ifAtt);
  bool WantsUpdate() const override { return false; }
};

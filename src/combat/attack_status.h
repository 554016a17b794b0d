#pragma once
#include "platform/component.h"

// The armed mark on a hand or a skill object: while set, the object counts as a striker.
class AttackStatus : public Component {
 public:
  bool ifAttackStatus = false;

  bool WantsUpdate() const override { return false; }
};

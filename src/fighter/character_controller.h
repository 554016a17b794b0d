#pragma once
#include "platform/component.h"

// Per-level fighter tuning. Broadcasts its values on the event bus a few seconds into the level;
// nothing listens to these codes, so the fighters keep their own values.
class CharacterController : public Component {
 public:
  float health = 8;
  float moveSpeed = 1.6f;
  float rotateSpeed = 4;
  float forceBalance = 2000;
  float errorBalance = 1;
  float forceJumping = 10000;
  float seizeForce = 4000;
  float downForce = 7;
  bool ifAttack = true;

  void Start() override;
  void InitializeValue();
  Routine OnInitializeValue();
  bool WantsUpdate() const override { return false; }
};

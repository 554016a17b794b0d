/*
 * Start launches a coroutine that waits three seconds and then sends the tuning values once, one
 * event code per group of values. InitializeValue holds no state of its own, so calling it
 * directly sends the current values again without the wait.
 */
#include "fighter/character_controller.h"

#include "core/event_center.h"

void CharacterController::Start() { StartCoroutine(OnInitializeValue()); }

Routine CharacterController::OnInitializeValue() {
  co_await WaitForSeconds{3};
  InitializeValue();
}

void CharacterController::InitializeValue() {
  EventCenter::Broadcast<float>(EventTypes::ControlVolume, health);
  EventCenter::Broadcast<float, float>(EventTypes::ControlMove, moveSpeed, rotateSpeed);
  EventCenter::Broadcast<float>(EventTypes::ControlJumping, forceJumping);
  EventCenter::Broadcast<bool>(EventTypes::ControlAttack, ifAttack);
  EventCenter::Broadcast<float>(EventTypes::ControlDown, downForce);
  EventCenter::Broadcast<float, float>(EventTypes::ControlBalance, forceBalance, errorBalance);
}

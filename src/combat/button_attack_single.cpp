/*
 * Passes pointer presses and releases on; a set latch takes precedence, and with neither target
 * set they do nothing.
 */
#include "combat/button_attack_single.h"

#include "combat/attack_control_single.h"
#include "combat/tap_latch.h"

void ButtonAttackSingle::OnPointerDown(PointerEventData&) {
  if (latch) latch->Press();
  else if (attackSingle) attackSingle->Attack(true);
}

void ButtonAttackSingle::OnPointerUp(PointerEventData&) {
  if (latch) latch->Release();
  else if (attackSingle) attackSingle->Attack(false);
}

/*
 * Turns pointer down and up into strike input, trying the seat first, then the latch, then the
 * attack control, so one receiver gets each event.
 */
#include "combat/button_attack_single.h"

#include "combat/attack_control_single.h"
#include "combat/tap_latch.h"
#include "fighter/seats.h"

void ButtonAttackSingle::OnPointerDown(PointerEventData&) {
  if (seat >= 0) Seats::StrikeDown(seat, true);
  else if (latch) latch->Press();
  else if (attackSingle) attackSingle->Attack(true);
}

void ButtonAttackSingle::OnPointerUp(PointerEventData&) {
  if (seat >= 0) Seats::StrikeDown(seat, false);
  else if (latch) latch->Release();
  else if (attackSingle) attackSingle->Attack(false);
}

#include "combat/button_attack_single.h"

#include "combat/attack_control_single.h"

void ButtonAttackSingle::OnPointerDown(PointerEventData&) {
  if (attackSingle) attackSingle->Attack(true);
}

void ButtonAttackSingle::OnPointerUp(PointerEventData&) {
  if (attackSingle) attackSingle->Attack(false);
}

/*
 * The enable flag is written before the input is forwarded, so Attack() already runs under the new
 * state; without an attack control nothing happens.
 */
#include "combat/set_attack_control.h"

#include "combat/attack_control_single.h"

void SetAttackControl::SetAttack(bool ifStart, bool ifAtt) {
  if (!attackControlSingle) return;
  attackControlSingle->ifAttack = ifStart;
  attackControlSingle->Attack(ifAtt);
}

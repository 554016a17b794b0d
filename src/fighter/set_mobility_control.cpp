/*
 * Copies moveSpeed into the linked control, when InitializeMobility is called.
 */
#include "fighter/set_mobility_control.h"

#include "fighter/mobility_control_single.h"

void SetMobilityControl::InitializeMobility() {
  if (mobilitySingle) mobilitySingle->moveSpeed = moveSpeed;
}

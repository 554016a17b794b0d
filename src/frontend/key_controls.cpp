/*
 * Passes one seat's key changes and, with ownStick, its stick position to Seats each frame;
 * opposite keys cancel out.
 */
#include "frontend/key_controls.h"

#include <cmath>

#include "fighter/seats.h"

void KeyControls::Update() {
  if (Input::GetKeyDown(strikeKey)) Seats::StrikeDown(seat, true);
  if (Input::GetKeyUp(strikeKey)) Seats::StrikeDown(seat, false);
  if (Input::GetKeyDown(jumpKey)) Seats::PressJump(seat);
  if (Input::GetKeyDown(skillKey)) Seats::PressSkill(seat);
  if (!ownStick) return;
  float x = (Input::GetKey(rightKey) ? 1.f : 0.f) - (Input::GetKey(leftKey) ? 1.f : 0.f);
  float z = (Input::GetKey(upKey) ? 1.f : 0.f) - (Input::GetKey(downKey) ? 1.f : 0.f);
  // Two keys together would give a length of 1.41; scaling by 0.7071 brings the diagonal back to
  // 1.
  if (x != 0 && z != 0) {
    x *= 0.70710678f;
    z *= 0.70710678f;
  }
  Seats::SetStickValue(seat, x, z);
}

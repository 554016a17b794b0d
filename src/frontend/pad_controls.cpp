/*
 * Polls one pad, or all of them when pad is negative, and passes the result to its seat through
 * Seats.
 */
#include "frontend/pad_controls.h"

#include "fighter/seats.h"
#include "platform/input/input.h"

namespace {
bool Held(int pad, ControllerButton b) { return pad < 0 ? Input::GetControllerButton(b) : Input::GetPadButton(pad, b); }
bool Pressed(int pad, ControllerButton b) {
  return pad < 0 ? Input::GetControllerButtonDown(b) : Input::GetPadButtonDown(pad, b);
}
}  // namespace

void PadControls::Update() {
  const bool strike = Held(pad, ControllerButton::X);
  // Sent on change only, press and release alike, so striking_ must follow the button every frame.
  if (strike != striking_) Seats::StrikeDown(seat, strike);
  striking_ = strike;
  if (Pressed(pad, ControllerButton::A)) Seats::PressJump(seat);
  if (Pressed(pad, ControllerButton::Y)) Seats::PressSkill(seat);
  if (pad >= 0) {
    const Vector2 stick = Input::PadStick(pad);
    Seats::SetStickValue(seat, stick.x, stick.y);
  }
}

/*
 * Re-reads the pad's rectangle each frame, so the touch area follows any change in its place or
 * size.
 */
#include "frontend/stick_pad.h"

#include "platform/input/input.h"
#include "platform/input/joystick.h"
#include "platform/ui/rect_transform.h"

void StickPad::Update() {
  auto* rt = GetComponent<RectTransform>();
  if (!joystick || !rt) return;
  const PixelRect r = rt->ScreenRect();
  const Vector2 centreTopLeft(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
  joystick->SetArea(Input::FromTopLeft(centreTopLeft), r.width * 0.5f);
  // On a pad 300 wide, a stick value of 1 moves the knob 300 * 0.3 = 90.
  if (knob) knob->anchoredPosition = joystick->Value() * (rt->sizeDelta.x * knobTravel);
}

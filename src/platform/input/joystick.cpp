/*
 * Turns pointer, controller and keyboard input into one steering vector. Value() picks the source,
 * while TrackDrag() keeps the drag state that Value() and dragging() share. Both refresh that
 * state before reading it, so their answers do not depend on Update() having run first this frame.
 */
#include "platform/input/joystick.h"

#include <cmath>

#include "platform/debug.h"
#include "platform/input/input.h"

namespace {

Vector2 ClampToDisc(const Vector2& v) {
  const float m = glm::length(v);
  return m > 1 ? v / m : v;
}

}  // namespace

void Joystick::SetArea(const Vector2& areaCentre, float areaRadius) {
  if (!std::isfinite(areaCentre.x) || !std::isfinite(areaCentre.y) || !std::isfinite(areaRadius)) {
    Debug::Log("Joystick: non-finite area ignored");
    return;
  }
  centre = areaCentre;
  radius = areaRadius;
}

void Joystick::SetSimulated(float h, float v) {
  if (!std::isfinite(h) || !std::isfinite(v)) {
    Debug::Log("Joystick: non-finite simulated value ignored");
    return;
  }
  simulated_ = true;
  simulatedValue_ = ClampToDisc(Vector2(h, v));
}

void Joystick::ClearSimulated() {
  simulated_ = false;
  simulatedValue_ = Vector2(0);
}

bool Joystick::dragging() const {
  TrackDrag();
  return drag_ != Drag::None;
}

void Joystick::TrackDrag() const {
  // End a drag whose pointer has gone.
  if (drag_ == Drag::Touch) {
    const Touch* t = Input::FindTouch(fingerId_);
    if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) drag_ = Drag::None;
  } else if (drag_ == Drag::Mouse && !Input::GetMouseButton(0)) {
    drag_ = Drag::None;
  }
  // A drag under way keeps its pointer, even outside the area or once pointerInput is turned off.
  if (drag_ != Drag::None || !pointerInput || !(radius > 0)) return;
  auto inside = [&](const Vector2& p) { return glm::length(p - centre) <= radius; };
  for (int i = 0; i < Input::touchCount(); ++i) {
    const Touch t = Input::GetTouch(i);
    // Only a touch that begins inside counts; a finger sliding in from elsewhere is ignored.
    if (t.phase == TouchPhase::Began && inside(t.position)) {
      drag_ = Drag::Touch;
      fingerId_ = t.fingerId;
      return;
    }
  }
  // Needs the button still held, so a press already released by this frame starts no drag.
  if (Input::GetMouseButtonDown(0) && Input::GetMouseButton(0) && inside(Input::mousePosition()))
    drag_ = Drag::Mouse;
}

Vector2 Joystick::DragValue() const {
  Vector2 p = centre;
  if (drag_ == Drag::Touch) {
    if (const Touch* t = Input::FindTouch(fingerId_)) p = t->position;
  } else if (drag_ == Drag::Mouse) {
    p = Input::mousePosition();
  }
  // With radius 100, a pointer 50 to the right gives (0.5, 0) and one 300 to the right gives (1,
  // 0).
  return ClampToDisc((p - centre) / radius);
}

Vector2 Joystick::KeyValue() const {
  auto key = [](KeyCode a, KeyCode b) { return Input::GetKey(a) || Input::GetKey(b) ? 1.f : 0.f; };
  const Vector2 v(key(KeyCode::D, KeyCode::RightArrow) - key(KeyCode::A, KeyCode::LeftArrow),
                  key(KeyCode::W, KeyCode::UpArrow) - key(KeyCode::S, KeyCode::DownArrow));
  // Opposite keys cancel to 0; D with W makes (1, 1), shortened to about (0.71, 0.71) so diagonals
  // are no faster.
  return ClampToDisc(v);
}

Vector2 Joystick::Value() const {
  if (!isActiveAndEnabled()) return Vector2(0);
  if (simulated_) return simulatedValue_;
  TrackDrag();
  if (drag_ != Drag::None) return DragValue();
  if (controllerInput) {
    const Vector2 stick = Input::ControllerStick(deadZone);
    // An exactly zero stick falls through to the keys.
    if (stick != Vector2(0)) return stick;
  }
  return keyboardInput ? KeyValue() : Vector2(0);
}

// Drags begin on the frame's edges, so they are tracked every frame even when nobody reads.
void Joystick::Update() { TrackDrag(); }

void Joystick::OnDisable() {
  drag_ = Drag::None;
  fingerId_ = -1;
}

#pragma once
// The on-screen joystick: a round screen area that a touch or mouse drag starting inside it
// pushes, plus WASD / arrows and a game controller's left stick. Values are in the unit disc,
// 0 when released. Which source counts: a simulated value, else a drag, else the controller's
// stick (past its dead zone), else the keys.
#include "platform/component.h"

class Joystick : public Component {
 public:
  // The area in Input's frame (pixels, bottom-left origin); the UI layer keeps it in step with
  // the drawn control. A radius of 0 or less takes no drags.
  Vector2 centre{0};
  float radius = 0;
  float deadZone = 0.2f;  // of the controller stick
  bool pointerInput = true;
  bool controllerInput = true;
  bool keyboardInput = true;

  void SetArea(const Vector2& areaCentre, float areaRadius);

  float Horizontal() const { return Value().x; }
  float Vertical() const { return Value().y; }
  Vector2 Value() const;  // 0 while disabled or inactive

  // Tests and the autopilot steer through this; it wins over every device until cleared.
  void SetSimulated(float horizontal, float vertical);
  void ClearSimulated();
  bool simulated() const { return simulated_; }

  // A drag that began inside the area is under way (the knob follows it).
  bool dragging() const;

  void Update() override;
  void OnDisable() override;

 private:
  enum class Drag { None, Touch, Mouse };
  // Starts and ends drags from this frame's input; safe to call more than once a frame.
  void TrackDrag() const;
  Vector2 DragValue() const;
  Vector2 KeyValue() const;

  bool simulated_ = false;
  Vector2 simulatedValue_{0};
  mutable Drag drag_ = Drag::None;
  mutable int fingerId_ = -1;
};

#pragma once
// Pointer events that the event system sends to components under the pointer. A component
// takes an event by also deriving from the handler interface.
#include "platform/math.h"

class GameObject;

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

// Positions are screen pixels with the origin at the top-left corner, y downwards: the frame of
// the UI drawing and of camera screen rays. The object pointers are valid during the call only.
struct PointerEventData {
  static constexpr int kMouseId = -1;  // touches use their finger index, 0 and up

  int pointerId = kMouseId;
  PointerButton button = PointerButton::Left;
  Vector2 position{0};
  Vector2 delta{0};          // since the previous event of this pointer
  Vector2 pressPosition{0};  // where the current press began
  GameObject* pointerEnter = nullptr;    // the object the pointer is over (the top raycast hit)
  GameObject* pointerPress = nullptr;    // the object that took the press
  GameObject* pointerDrag = nullptr;     // the object being dragged
  bool dragging = false;
  bool eligibleForClick = false;
  bool used = false;  // a handler may mark the event as dealt with

  bool IsTouch() const { return pointerId >= 0; }
};

struct IPointerEnterHandler {
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};
struct IPointerExitHandler {
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& eventData) = 0;
};
struct IPointerDownHandler {
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
struct IPointerUpHandler {
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
struct IPointerClickHandler {
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
struct IBeginDragHandler {
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
struct IDragHandler {
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& eventData) = 0;
};
struct IEndDragHandler {
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& eventData) = 0;
};

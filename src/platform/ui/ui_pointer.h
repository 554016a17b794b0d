#pragma once
// Pointer changes queued for the UI event system, oldest first, so a press and release within one
// frame still make a click. The event system also reads Input (mouse and touches) each frame and
// queues what changed there, so the window layer feeds Input only; tests and drivers may feed
// either. Positions are frame pixels (top-left origin, y down), the same frame as
// UiRenderer::Draw.
#include <vector>

#include "platform/ui/pointer_events.h"

struct PointerInput {
  enum class Kind { Move, Down, Up, Leave, Cancel };
  Kind kind = Kind::Move;
  int pointerId = PointerEventData::kMouseId;
  PointerButton button = PointerButton::Left;
  Vector2 position{0};
};

class UiPointer {
 public:
  UiPointer() = delete;

  static void MouseMove(Vector2 position);
  static void MouseButton(PointerButton button, bool down, Vector2 position);
  // The cursor left the window: what it hovered is left; held buttons stay held.
  static void MouseLeave();

  // Touches by finger index (0 and up). An ended touch hovers nothing any more.
  static void TouchDown(int fingerId, Vector2 position);
  static void TouchMove(int fingerId, Vector2 position);
  static void TouchUp(int fingerId, Vector2 position);
  // The system took the touch away (focus lost): released without a click.
  static void TouchCancel(int fingerId);

  // Where the mouse was last seen; false when it is outside the window or never came in.
  static bool MouseInside(Vector2& position);

  // Taken by the event system once a frame, oldest first.
  static std::vector<PointerInput> Drain();
  static void Clear();
  // Queued changes beyond this are dropped (oldest first) while nothing drains the queue.
  static constexpr size_t kMaxQueued = 1024;

 private:
  static void Push(const PointerInput& input);
};

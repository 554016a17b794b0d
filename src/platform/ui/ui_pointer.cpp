/*
 * Turns mouse and touch calls into PointerInput entries in one bounded queue. Every entry goes
 * through Push, which rejects bad input and also keeps the mouse's last position for MouseInside.
 * Drain hands the queue over in arrival order. The state is shared by the whole program and has no
 * lock, so calls must not overlap between threads.
 */
#include "platform/ui/ui_pointer.h"

#include <cmath>
#include <string>

#include "platform/debug.h"

namespace {
std::vector<PointerInput> g_queue;
bool g_warnedOverflow = false;
bool g_mouseInside = false;
Vector2 g_mousePosition{0};

bool Finite(Vector2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
}  // namespace

void UiPointer::Push(const PointerInput& input) {
  // Leave and Cancel need no position, so theirs is not checked.
  const bool positioned = input.kind != PointerInput::Kind::Leave && input.kind != PointerInput::Kind::Cancel;
  if (positioned && !Finite(input.position)) {
    Debug::Log("UiPointer: ignored a pointer event at a non-finite position");
    return;
  }
  if (input.pointerId < PointerEventData::kMouseId) {
    Debug::Log("UiPointer: ignored a pointer event with id " + std::to_string(input.pointerId));
    return;
  }
  // Makes room before the push, so the queue never exceeds kMaxQueued. The message is logged once,
  // until Drain or Clear resets the flag.
  if (g_queue.size() >= kMaxQueued) {
    if (!g_warnedOverflow) Debug::Log("UiPointer: input queue full (no event system running?); dropping the oldest");
    g_warnedOverflow = true;
    g_queue.erase(g_queue.begin());
  }
  g_queue.push_back(input);
  // Updated when the event is queued, not when it is drained, so MouseInside can be ahead of what
  // Drain has handed out.
  if (input.pointerId == PointerEventData::kMouseId) {
    g_mouseInside = positioned;
    if (g_mouseInside) g_mousePosition = input.position;
  }
}

bool UiPointer::MouseInside(Vector2& position) {
  if (g_mouseInside) position = g_mousePosition;
  return g_mouseInside;
}

void UiPointer::MouseMove(Vector2 position) {
  Push({PointerInput::Kind::Move, PointerEventData::kMouseId, PointerButton::Left, position});
}

void UiPointer::MouseButton(PointerButton button, bool down, Vector2 position) {
  // The Move comes first so that the pointer is already at this position when the button changes.
  Push({PointerInput::Kind::Move, PointerEventData::kMouseId, button, position});
  Push({down ? PointerInput::Kind::Down : PointerInput::Kind::Up, PointerEventData::kMouseId, button, position});
}

void UiPointer::MouseLeave() { Push({PointerInput::Kind::Leave, PointerEventData::kMouseId, PointerButton::Left, {}}); }

void UiPointer::TouchDown(int fingerId, Vector2 position) {
  Push({PointerInput::Kind::Move, fingerId, PointerButton::Left, position});
  Push({PointerInput::Kind::Down, fingerId, PointerButton::Left, position});
}

void UiPointer::TouchMove(int fingerId, Vector2 position) {
  Push({PointerInput::Kind::Move, fingerId, PointerButton::Left, position});
}

void UiPointer::TouchUp(int fingerId, Vector2 position) {
  Push({PointerInput::Kind::Move, fingerId, PointerButton::Left, position});
  Push({PointerInput::Kind::Up, fingerId, PointerButton::Left, position});
  // Leave must follow Up: the release still happens at the finger's position, and only then does
  // the hover end.
  Push({PointerInput::Kind::Leave, fingerId, PointerButton::Left, position});
}

void UiPointer::TouchCancel(int fingerId) { Push({PointerInput::Kind::Cancel, fingerId, PointerButton::Left, {}}); }

std::vector<PointerInput> UiPointer::Drain() {
  std::vector<PointerInput> out;
  // The swap empties the queue at once, so input pushed while the caller handles this batch waits
  // for the next Drain.
  out.swap(g_queue);
  g_warnedOverflow = false;
  return out;
}

void UiPointer::Clear() {
  g_queue.clear();
  g_mouseInside = false;
  g_warnedOverflow = false;
}

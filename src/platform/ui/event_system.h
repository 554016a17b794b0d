#pragma once
#include <map>
#include <vector>

#include "platform/component.h"
#include "platform/ui/pointer_events.h"

class Graphic;

struct RaycastResult {
  GameObject* gameObject = nullptr;  // the graphic's object
  Graphic* graphic = nullptr;
};

// Turns pointer input into pointer events, once a frame in its Update: what changed in Input's
// mouse and touches (positions converted to the top-left frame), then UiPointer's queue. While
// a finger is down the mouse is ignored, since the system also reports the finger as a mouse.
// Presses that began before this event system ran (in the previous scene) press nothing here.
// Hit tests take the graphics that are raycast targets in every active canvas, topmost first
// (later in drawing order is on top). Events go up the hierarchy from the hit object to the
// first object with a handler of that kind:
// - enter / exit: each object from the hit one up to the canvas, as the pointer comes and goes;
// - down: at the press; up: to the object whose handler took the press, wherever the pointer is
//   let go; click: when the release lands on the same click handler as the press;
// - begin drag / drag / end drag: to the drag handler under the press, while the pointer moves.
// One event system serves the game: the one enabled last is current.
class EventSystem : public Component {
 public:
  float dragThreshold = 0;  // pixels the pointer moves before a drag begins

  static EventSystem* current();

  // Feeds a pointer (the mouse by default, or a touch by finger index) for the next update:
  // moves it to position, then presses or releases its left button as `down` says. Releasing a
  // touch ends it.
  static void SimulatePointer(Vector2 position, bool down, int pointerId = PointerEventData::kMouseId);

  // Raycast targets under a screen point, topmost first.
  static std::vector<RaycastResult> RaycastAll(Vector2 screenPoint);
  static GameObject* RaycastTop(Vector2 screenPoint);
  // True when the pointer (mouse by default) is over a UI raycast target.
  bool IsPointerOverGameObject(int pointerId = PointerEventData::kMouseId) const;
  GameObject* hoveredObject(int pointerId = PointerEventData::kMouseId) const;

  // Handles the queued input now (Update does this each frame).
  void Process();

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  struct Press {
    bool down = false;
    Ref<GameObject> downTarget;   // took OnPointerDown
    Ref<GameObject> upTarget;     // gets OnPointerUp
    Ref<GameObject> clickTarget;  // a click needs the release on this one
    Ref<GameObject> dragTarget;
    bool dragging = false;
    Vector2 pressPosition{0};
  };
  struct PointerState {
    int id = PointerEventData::kMouseId;
    bool present = false;  // the mouse is in the window / the touch is on the screen
    Vector2 position{0};
    Vector2 lastPosition{0};
    std::vector<Ref<GameObject>> hovered;  // the hit object and its ancestors, child first
    Press press[3];
  };

  // What of Input's state has been handed on. Input keeps its edges until its next BeginFrame,
  // so a button acts only when its (held, down, up) state differs from the last one seen: two
  // updates in one input frame act once (two identical taps in consecutive frames act once too).
  struct ButtonSeen {
    bool held = false, down = false, up = false;
    bool operator==(const ButtonSeen&) const = default;
  };
  struct InputBridge {
    ButtonSeen buttons[3];
    Vector2 lastMouse{0};
    std::vector<int> active;   // touches handed on as pressed
    std::vector<int> ignored;  // touches that began before this event system saw them
    std::vector<int> ended;    // ended touches handed on, until Input forgets them
  };
  void FeedFromInput();

  PointerState& State(int id);
  PointerEventData MakeData(const PointerState& s, PointerButton button) const;
  void Hover(PointerState& s, GameObject* hit);
  void Move(PointerState& s, Vector2 position);
  void Down(PointerState& s, PointerButton button);
  void Up(PointerState& s, PointerButton button, bool mayClick = true);
  void Leave(PointerState& s, bool mayClick = true);

  std::map<int, PointerState> pointers_;
  InputBridge bridge_;
};

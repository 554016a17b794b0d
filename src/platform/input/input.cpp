/*
 * Keeps one process-wide record of keys, mouse, touches and controllers, which the InputState
 * calls write and the Input calls read. BeginFrame drops the last frame's edges, motion and
 * scroll; events fed after it pile up until the game reads them, while held buttons and positions
 * carry over. Controller input is kept twice, merged over the pads and once per pad slot, and the
 * OnPad calls write both. Nothing takes a lock, so feeding and reading must happen on one thread.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform/debug.h"

namespace {

constexpr size_t kKeys = static_cast<size_t>(KeyCode::Count);
constexpr size_t kMouseButtons = 5;
constexpr size_t kAxes = static_cast<size_t>(ControllerAxis::Count);
constexpr size_t kPadButtons = static_cast<size_t>(ControllerButton::Count);
// More fingers than any screen reports; a lost "ended" event cannot grow the list without end.
constexpr size_t kMaxTouches = 16;

// A held level plus two edges that last until ClearEdges. A press and release inside one frame
// leaves held false but both edges true, so a quick tap can still be read.
template <size_t N>
struct Buttons {
  std::array<bool, N> held{}, down{}, up{};
  // Edges come from comparing with the held level: pressing twice sets down once, and releasing
  // something that is not held sets nothing. The index is not checked here, so callers pass it
  // through InRange first.
  void Set(size_t i, bool pressed) {
    if (pressed && !held[i]) down[i] = true;
    if (!pressed && held[i]) up[i] = true;
    held[i] = pressed;
  }
  void ClearEdges() {
    down.fill(false);
    up.fill(false);
  }
  // Goes through Set rather than clearing held, so exactly the buttons that were down get an up
  // edge.
  void ReleaseAll() {
    for (size_t i = 0; i < N; ++i) Set(i, false);
  }
};

// A default-built State means "nothing has happened yet", and Reset relies on that: a new field
// needs an initializer that fits.
struct State {
  Buttons<kKeys> keys;
  Buttons<kMouseButtons> mouse;
  Vector2 mousePosition{0};
  Vector2 mouseDelta{0};
  // False until the first position arrives. Without it the first move would count as a jump from
  // (0, 0).
  bool mouseKnown = false;
  Vector2 scroll{0};
  std::vector<Touch> touches;
  // This flag, the axes and the pad below are the merged view, fed by every controller whether it
  // has a slot or not.
  bool controller = false;
  std::array<float, kAxes> axes{};
  Buttons<kPadButtons> pad;
  struct Pad {
    bool connected = false;
    std::array<float, kAxes> axes{};
    Buttons<kPadButtons> buttons;
  };
  std::array<Pad, Input::kMaxPads> pads;
  Vector2 screen{0};
  InputDevice lastDevice = InputDevice::None;
};

// Built on first use, so calls made during another file's static initialization find it ready.
State& S() {
  static State s;
  return s;
}

// Checked before anything is stored: one NaN added to a running sum such as mouseDelta would spoil
// the sum for the rest of the frame.
bool Finite(const Vector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Compares as a signed number before casting to size_t, so -1 is refused as negative and logged as
// -1 instead of turning into a huge index.
template <class E>
bool InRange(E e, size_t n, const char* what) {
  const auto i = static_cast<long long>(e);
  if (i >= 0 && static_cast<size_t>(i) < n) return true;
  Debug::Log(std::string("Input: ") + what + " " + std::to_string(i) + " out of range, ignored");
  return false;
}

// None is refused before InRange, so it reads as not pressed without a log line.
bool KeyOk(KeyCode k) { return k != KeyCode::None && InRange(k, kKeys, "key"); }
size_t Idx(KeyCode k) { return static_cast<size_t>(k); }

// The pointer leads into the touches vector; adding or erasing a touch can invalidate it, so use
// it at once.
Touch* FindTouchMutable(int fingerId) {
  for (Touch& t : S().touches)
    if (t.fingerId == fingerId) return &t;
  return nullptr;
}

}  // namespace

// --- reading -------------------------------------------------------------------------------

bool Input::GetKey(KeyCode key) { return KeyOk(key) && S().keys.held[Idx(key)]; }
bool Input::GetKeyDown(KeyCode key) { return KeyOk(key) && S().keys.down[Idx(key)]; }
bool Input::GetKeyUp(KeyCode key) { return KeyOk(key) && S().keys.up[Idx(key)]; }
// Looks at held levels of keyboard keys only: a key tapped and released within the frame does not
// count, nor do mouse or pad buttons.
bool Input::anyKey() {
  const auto& h = S().keys.held;
  return std::any_of(h.begin(), h.end(), [](bool b) { return b; });
}

bool Input::GetMouseButton(int b) { return InRange(b, kMouseButtons, "mouse button") && S().mouse.held[size_t(b)]; }
bool Input::GetMouseButtonDown(int b) {
  return InRange(b, kMouseButtons, "mouse button") && S().mouse.down[size_t(b)];
}
bool Input::GetMouseButtonUp(int b) { return InRange(b, kMouseButtons, "mouse button") && S().mouse.up[size_t(b)]; }
Vector2 Input::mousePosition() { return S().mousePosition; }
Vector2 Input::mouseScrollDelta() { return S().scroll; }

float Input::GetAxis(std::string_view name) {
  auto key = [](KeyCode a, KeyCode b) { return GetKey(a) || GetKey(b); };
  if (name == "Horizontal" || name == "Vertical") {
    const bool h = name == "Horizontal";
    const float keys = h ? float(key(KeyCode::D, KeyCode::RightArrow)) - float(key(KeyCode::A, KeyCode::LeftArrow))
                         : float(key(KeyCode::W, KeyCode::UpArrow)) - float(key(KeyCode::S, KeyCode::DownArrow));
    // Opposite keys cancel: D with A gives 1 - 1 = 0, and the stick is then read as if no key were
    // down.
    if (keys != 0) return keys;
    const Vector2 stick = ControllerStick();
    return h ? stick.x : stick.y;
  }
  if (name == "Mouse ScrollWheel") return S().scroll.y * 0.1f;
  if (name == "Mouse X") return S().mouseDelta.x * 0.1f;
  if (name == "Mouse Y") return S().mouseDelta.y * 0.1f;
  // std::less<> lets find take the string_view directly, so a string is built only the first time
  // a name is reported.
  static std::set<std::string, std::less<>> reported;
  if (reported.find(name) == reported.end()) {
    reported.emplace(name);
    Debug::Log("Input: unknown axis \"" + std::string(name) + "\" reads 0");
  }
  return 0;
}

int Input::touchCount() { return static_cast<int>(S().touches.size()); }
// Returns a copy, which stays valid after the touch list changes, unlike the pointer from
// FindTouch.
Touch Input::GetTouch(int index) {
  if (index < 0 || index >= touchCount()) {
    Debug::Log("Input: touch index " + std::to_string(index) + " out of range");
    return Touch{};
  }
  return S().touches[static_cast<size_t>(index)];
}
const Touch* Input::FindTouch(int fingerId) { return FindTouchMutable(fingerId); }

bool Input::controllerConnected() { return S().controller; }
float Input::GetControllerAxis(ControllerAxis a) {
  return InRange(a, kAxes, "controller axis") ? S().axes[size_t(a)] : 0.f;
}
bool Input::GetControllerButton(ControllerButton b) {
  return InRange(b, kPadButtons, "controller button") && S().pad.held[size_t(b)];
}
bool Input::GetControllerButtonDown(ControllerButton b) {
  return InRange(b, kPadButtons, "controller button") && S().pad.down[size_t(b)];
}
bool Input::GetControllerButtonUp(ControllerButton b) {
  return InRange(b, kPadButtons, "controller button") && S().pad.up[size_t(b)];
}

// With the default dead zone a stick at (0.6, 0) has length 0.6, is scaled to (0.6 - 0.2) / 0.8 =
// 0.5 and reads (0.5, 0). A corner at (1, 1) is longer than 1, is capped and reads about (0.71,
// 0.71).
Vector2 Input::ControllerStick(float deadZone) {
  if (!S().controller) return Vector2(0);
  // The 0.99 ceiling keeps the divisor 1 - dz above zero; a non-finite dead zone falls back to
  // 0.2.
  const float dz = std::isfinite(deadZone) ? Math::Clamp(deadZone, 0.f, 0.99f) : 0.2f;
  const Vector2 v(S().axes[size_t(ControllerAxis::LeftX)], S().axes[size_t(ControllerAxis::LeftY)]);
  const float m = glm::length(v);
  // Using <= also catches a centred stick when the dead zone is 0, which would otherwise divide by
  // a zero length.
  if (m <= dz) return Vector2(0);
  const float scaled = std::min(1.f, (m - dz) / (1 - dz));
  return v / m * scaled;
}

static bool PadOk(int pad) { return pad >= 0 && pad < Input::kMaxPads; }

// The same dead zone arithmetic as ControllerStick, applied to one slot's axes; change both
// together.
static Vector2 StickOf(const std::array<float, kAxes>& axes, float deadZone) {
  const float dz = std::isfinite(deadZone) ? Math::Clamp(deadZone, 0.f, 0.99f) : 0.2f;
  const Vector2 v(axes[size_t(ControllerAxis::LeftX)], axes[size_t(ControllerAxis::LeftY)]);
  const float m = glm::length(v);
  if (m <= dz) return Vector2(0);
  return v / m * std::min(1.f, (m - dz) / (1 - dz));
}

bool Input::PadConnected(int pad) { return PadOk(pad) && S().pads[size_t(pad)].connected; }
bool Input::GetPadButton(int pad, ControllerButton b) {
  return PadOk(pad) && InRange(b, kPadButtons, "controller button") && S().pads[size_t(pad)].buttons.held[size_t(b)];
}
bool Input::GetPadButtonDown(int pad, ControllerButton b) {
  return PadOk(pad) && InRange(b, kPadButtons, "controller button") && S().pads[size_t(pad)].buttons.down[size_t(b)];
}
Vector2 Input::PadStick(int pad, float deadZone) {
  if (!PadConnected(pad)) return Vector2(0);
  return StickOf(S().pads[size_t(pad)].axes, deadZone);
}

Vector2 Input::screenSize() { return S().screen; }
// Flipping y is its own inverse, so both directions share one formula: on a 1080 pixel high screen
// 100 becomes 980 and 980 becomes 100.
Vector2 Input::ToTopLeft(const Vector2& p) { return {p.x, S().screen.y - p.y}; }
Vector2 Input::FromTopLeft(const Vector2& p) { return {p.x, S().screen.y - p.y}; }

// --- feeding -------------------------------------------------------------------------------

void InputState::BeginFrame() {
  State& s = S();
  s.keys.ClearEdges();
  s.mouse.ClearEdges();
  s.pad.ClearEdges();
  for (auto& p : s.pads) p.buttons.ClearEdges();
  s.mouseDelta = Vector2(0);
  s.scroll = Vector2(0);
  // Finished touches go here and not in OnTouch, so the game can see Ended or Canceled for the
  // rest of the frame in which it came.
  std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  // A surviving finger counts as still until a new event says otherwise; this also retires last
  // frame's Began.
  for (Touch& t : s.touches) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = Vector2(0);
  }
}

void InputState::OnKey(KeyCode key, bool down) {
  if (!KeyOk(key)) return;
  S().keys.Set(Idx(key), down);
  if (down) S().lastDevice = InputDevice::Keyboard;
}

void InputState::OnMouseButton(int button, bool down) {
  if (!InRange(button, kMouseButtons, "mouse button")) return;
  S().mouse.Set(size_t(button), down);
  if (down) S().lastDevice = InputDevice::Mouse;
}

// Moves within a frame add up: from x = 10 to 14 and then 20 gives a delta of 10, while the
// position is just the latest.
void InputState::OnMouseMove(const Vector2& position) {
  if (!Finite(position)) {
    Debug::Log("Input: non-finite mouse position ignored");
    return;
  }
  State& s = S();
  if (s.mouseKnown) s.mouseDelta += position - s.mousePosition;
  s.mousePosition = position;
  s.mouseKnown = true;
}

void InputState::OnScroll(float notches) {
  if (!std::isfinite(notches)) {
    Debug::Log("Input: non-finite scroll ignored");
    return;
  }
  S().scroll.y += notches;
}

// Began creates or restarts an entry; the other phases need an entry that is still live.
void InputState::OnTouch(int fingerId, TouchPhase phase, const Vector2& position) {
  if (!Finite(position)) {
    Debug::Log("Input: non-finite touch position ignored");
    return;
  }
  State& s = S();
  Touch* t = FindTouchMutable(fingerId);
  // A finger id that is already listed is overwritten in place, so an id has at most one entry and
  // the size limit applies only to new ones.
  if (phase == TouchPhase::Began) {
    if (!t) {
      if (s.touches.size() >= kMaxTouches) {
        Debug::Log("Input: too many touches, touch " + std::to_string(fingerId) + " ignored");
        return;
      }
      s.touches.push_back(Touch{});
      t = &s.touches.back();
    }
    *t = Touch{fingerId, position, Vector2(0), TouchPhase::Began};
    s.lastDevice = InputDevice::Touch;
    return;
  }
  // An ended touch stays listed until BeginFrame, so finding the entry is not enough: its phase
  // must also show that it is live.
  if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) {
    Debug::Log("Input: touch " + std::to_string(fingerId) + " moved or ended without beginning, ignored");
    return;
  }
  t->deltaPosition += position - t->position;
  t->position = position;
  if (phase == TouchPhase::Moved || phase == TouchPhase::Stationary) {
    // A touch that began this frame keeps saying so: its start must not be missed.
    if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
  } else {
    t->phase = phase;
  }
}

// Any valid value marks a controller as connected, but axis motion leaves lastDevice alone, since
// only presses count.
void InputState::OnControllerAxis(ControllerAxis axis, float value) {
  if (!InRange(axis, kAxes, "controller axis")) return;
  if (!std::isfinite(value)) {
    Debug::Log("Input: non-finite controller axis value ignored");
    return;
  }
  const bool trigger = axis == ControllerAxis::TriggerLeft || axis == ControllerAxis::TriggerRight;
  S().controller = true;
  S().axes[size_t(axis)] = Math::Clamp(value, trigger ? 0.f : -1.f, 1.f);
}

void InputState::OnControllerButton(ControllerButton button, bool down) {
  if (!InRange(button, kPadButtons, "controller button")) return;
  S().controller = true;
  S().pad.Set(size_t(button), down);
  if (down) S().lastDevice = InputDevice::Controller;
}

// The merged axes are fed first, even for a pad number without a slot. With several pads, a merged
// axis holds whichever value was reported last.
void InputState::OnPadAxis(int pad, ControllerAxis axis, float value) {
  OnControllerAxis(axis, value);
  if (!PadOk(pad) || !InRange(axis, kAxes, "controller axis") || !std::isfinite(value)) return;
  const bool trigger = axis == ControllerAxis::TriggerLeft || axis == ControllerAxis::TriggerRight;
  auto& p = S().pads[size_t(pad)];
  p.connected = true;
  p.axes[size_t(axis)] = Math::Clamp(value, trigger ? 0.f : -1.f, 1.f);
}

void InputState::OnPadButton(int pad, ControllerButton button, bool down) {
  OnControllerButton(button, down);
  if (!PadOk(pad) || !InRange(button, kPadButtons, "controller button")) return;
  auto& p = S().pads[size_t(pad)];
  p.connected = true;
  p.buttons.Set(size_t(button), down);
}

void InputState::OnPadConnected(int pad, bool connected) {
  if (!PadOk(pad)) return;
  auto& p = S().pads[size_t(pad)];
  if (!connected) {
    p.axes.fill(0);
    p.buttons.ReleaseAll();
  }
  p.connected = connected;
  bool any = false;
  // The merged flag follows the slots: if pads 0 and 1 are connected and 1 leaves, it stays true.
  for (const auto& q : S().pads) any = any || q.connected;
  OnControllerConnected(any);
}

void InputState::SetLastDevice(InputDevice device) { S().lastDevice = device; }

InputDevice Input::lastDevice() { return S().lastDevice; }
bool Input::LastDeviceWasKeyboard() { return S().lastDevice == InputDevice::Keyboard; }

void InputState::OnControllerConnected(bool connected) {
  State& s = S();
  if (!connected) {
    s.axes.fill(0);
    s.pad.ReleaseAll();
  }
  s.controller = connected;
}

void InputState::SetScreenSize(const Vector2& pixels) {
  // A refused size leaves the previous one in force; zero is accepted.
  if (!Finite(pixels) || pixels.x < 0 || pixels.y < 0) {
    Debug::Log("Input: bad screen size ignored");
    return;
  }
  S().screen = pixels;
}

// Connection flags, the mouse position and the screen size are kept. Touches are marked Canceled
// rather than erased, so the game can react before the next BeginFrame removes them.
void InputState::ReleaseAll() {
  State& s = S();
  s.keys.ReleaseAll();
  s.mouse.ReleaseAll();
  s.pad.ReleaseAll();
  s.axes.fill(0);
  for (auto& p : s.pads) {
    p.buttons.ReleaseAll();
    p.axes.fill(0);
  }
  for (Touch& t : s.touches) {
    t.phase = TouchPhase::Canceled;
    t.deltaPosition = Vector2(0);
  }
}

// Also forgets the screen size, the mouse position and the last device, so tests that need them
// must set them again.
void InputState::Reset() { S() = State{}; }

// Afterwards GetKeyDown and GetKeyUp are both true and GetKey is false, until the next BeginFrame.
void InputState::SimulateKeyTap(KeyCode key) {
  OnKey(key, true);
  OnKey(key, false);
}

void InputState::SimulateClick(const Vector2& position, int button) {
  // Moving first means the press is read at the clicked position.
  OnMouseMove(position);
  OnMouseButton(button, true);
  OnMouseButton(button, false);
}

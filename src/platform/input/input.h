#pragma once
// What the player does with keys, pointer, touches and a game controller, as the game reads it
// (`Input`), and the calls that feed it (`InputState`): the window layer translates its events
// (see input_sdl.h), tests and the autopilot feed the same calls directly.
//
// Screen positions are pixels with the origin at the BOTTOM-LEFT corner and y growing upwards
// (the usual game convention). The renderer's camera rays and the UI use a top-left origin;
// convert with Input::ToTopLeft / Input::FromTopLeft.
//
// Frames: "down" and "up" edges, scroll, mouse motion and touch phases belong to the current input
// frame. InputState::BeginFrame() ends the previous one; whoever owns the frame's input phase calls
// it once a frame before feeding (the window layer's Engine::onInput, the autopilot, tests).
// Events fed after it are what the engine's frame then reads.
#include <string_view>

#include "platform/math.h"

// Physical key positions (a layout maps them to letters; W is the key above S on any layout).
enum class KeyCode {
  None = 0,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Space, Escape, Return, Tab, Backspace,
  LeftArrow, RightArrow, UpArrow, DownArrow,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  Comma, Period, Slash,
  Count
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;  // small and stable for the touch's life; reused after it ends
  Vector2 position{0};
  Vector2 deltaPosition{0};  // since the previous frame
  TouchPhase phase = TouchPhase::Began;
};

// Axes in [-1, 1] (triggers [0, 1]); sticks read +Y when pushed up.
enum class ControllerAxis { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight, Count };
enum class ControllerButton {
  A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
  DPadUp, DPadDown, DPadLeft, DPadRight, Count
};

// Where the player's last press came from (key, mouse button, touch, controller button; moves
// and releases do not count).
enum class InputDevice { None, Keyboard, Mouse, Touch, Controller };

class Input {
 public:
  Input() = delete;

  static bool GetKey(KeyCode key);      // held
  static bool GetKeyDown(KeyCode key);  // pressed in this frame
  static bool GetKeyUp(KeyCode key);    // released in this frame
  static bool anyKey();

  // Buttons 0 left, 1 right, 2 middle (3, 4 the side buttons).
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vector2 mousePosition();  // pixels, bottom-left origin
  static Vector2 mouseScrollDelta();  // wheel notches this frame, +y away from the user

  // "Horizontal" / "Vertical": WASD and the arrows (-1, 0, 1), else the controller's left stick
  // past its dead zone. "Mouse ScrollWheel": 0.1 per wheel notch this frame. "Mouse X" / "Mouse Y":
  // pointer motion this frame, 0.1 per pixel. Unsmoothed. Another name reads 0 (logged once).
  static float GetAxis(std::string_view axisName);

  static int touchCount();
  // Touches in the order they began; out of range reads a default touch (logged).
  static Touch GetTouch(int index);
  // The touch with this finger id, if any.
  static const Touch* FindTouch(int fingerId);

  static bool controllerConnected();
  static float GetControllerAxis(ControllerAxis axis);  // raw, no dead zone
  static bool GetControllerButton(ControllerButton button);
  static bool GetControllerButtonDown(ControllerButton button);
  static bool GetControllerButtonUp(ControllerButton button);
  // The left stick with a radial dead zone, rescaled so it starts from 0 at its edge; in the unit disc.
  static Vector2 ControllerStick(float deadZone = 0.2f);
  // Each connected controller on its own (slots 0 to kMaxPads - 1, kept for a controller's life),
  // for seats that play with one pad each; the calls above read them all together.
  static constexpr int kMaxPads = 4;
  static bool PadConnected(int pad);
  static bool GetPadButton(int pad, ControllerButton button);
  static bool GetPadButtonDown(int pad, ControllerButton button);
  static Vector2 PadStick(int pad, float deadZone = 0.2f);

  static Vector2 screenSize();  // pixels; (0, 0) until the window layer reports it

  // Hints about keys are shown only to keyboard players.
  static InputDevice lastDevice();
  static bool LastDeviceWasKeyboard();
  static Vector2 ToTopLeft(const Vector2& bottomLeft);
  static Vector2 FromTopLeft(const Vector2& topLeft);
};

// The feeding side. Out-of-range keys, buttons, axes and non-finite values are logged and dropped.
struct InputState {
  InputState() = delete;

  static void BeginFrame();  // clears this frame's edges, scroll and motion; ended touches go
  static void OnKey(KeyCode key, bool down);
  static void OnMouseButton(int button, bool down);
  static void OnMouseMove(const Vector2& position);  // pixels, bottom-left origin
  static void OnScroll(float notches);               // +1 one notch away from the user
  static void OnTouch(int fingerId, TouchPhase phase, const Vector2& position);
  static void OnControllerAxis(ControllerAxis axis, float value);
  static void OnControllerButton(ControllerButton button, bool down);
  static void OnControllerConnected(bool connected);  // disconnecting centres and releases all
  // One controller's own events (its slot); they count for the calls above too.
  static void OnPadAxis(int pad, ControllerAxis axis, float value);
  static void OnPadButton(int pad, ControllerButton button, bool down);
  static void OnPadConnected(int pad, bool connected);
  static void SetScreenSize(const Vector2& pixels);
  // What counts as the last device before any press (the window layer: a keyboard on a desktop
  // without a touch screen).
  static void SetLastDevice(InputDevice device);

  // Everything held is let go (with up edges), touches are cancelled: lost focus, pause.
  static void ReleaseAll();
  // Back to nothing pressed, no edges, no controller (tests).
  static void Reset();

  // Test and autopilot conveniences over the calls above.
  static void SimulateKeyTap(KeyCode key);  // down and up within this frame
  static void SimulateClick(const Vector2& position, int button = 0);
};

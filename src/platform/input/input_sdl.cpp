/*
 * Translates SDL events into InputState calls and, separately, into WindowEvent values.
 * FeedSdlEvent maps SDL's codes to the game's enums, turns window points into bottom-left pixels
 * and replaces SDL's finger and controller ids with small numbers. The open controllers, pad slots
 * and finger ids live in function-local statics that last between events. Controllers are opened
 * and closed by their added and removed events, and ShutdownSdlGameControllers lets go of those
 * still open. DescribeSdlEvent changes none of this state.
 */
#include "input_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/debug.h"
#include "platform/input/input.h"
#include "platform/render/window.h"

namespace {

// Ranges are mapped by offset, which works only while KeyCode lists its letters, digits and F keys
// in unbroken order: SDL's C is two past its A, so it becomes KeyCode::A + 2. Inserting a value
// inside such a run would shift the keys after it.
KeyCode FromScancode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (sc - SDL_SCANCODE_A));
  // SDL orders the digit row 1..9, 0.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (sc - SDL_SCANCODE_F1));
  switch (sc) {
    // Zero needs its own case: SDL puts it after 9, while KeyCode puts Alpha0 before Alpha1.
    case SDL_SCANCODE_0: return KeyCode::Alpha0;
    case SDL_SCANCODE_SPACE: return KeyCode::Space;
    case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
    case SDL_SCANCODE_RETURN:
    // Both Enter keys share one KeyCode, so the game cannot tell them apart.
    case SDL_SCANCODE_KP_ENTER: return KeyCode::Return;
    case SDL_SCANCODE_TAB: return KeyCode::Tab;
    case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
    case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
    case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
    case SDL_SCANCODE_UP: return KeyCode::UpArrow;
    case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
    case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
    case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
    case SDL_SCANCODE_LCTRL: return KeyCode::LeftControl;
    case SDL_SCANCODE_RCTRL: return KeyCode::RightControl;
    case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
    case SDL_SCANCODE_RALT: return KeyCode::RightAlt;
    case SDL_SCANCODE_COMMA: return KeyCode::Comma;
    case SDL_SCANCODE_PERIOD: return KeyCode::Period;
    case SDL_SCANCODE_SLASH: return KeyCode::Slash;
    // Keys the game has no code for become None, which FeedSdlEvent drops.
    default: return KeyCode::None;
  }
}

// SDL numbers buttons from 1 (left, middle, right, x1, x2); the game reads 0 left, 1 right, 2 middle.
int FromSdlButton(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    // Callers must check for -1 before using the result as a button index.
    default: return -1;
  }
}

// Writes out only when it returns true, so a caller must not read it after false.
bool FromSdlAxis(Uint8 a, ControllerAxis& out) {
  switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX: out = ControllerAxis::LeftX; return true;
    case SDL_CONTROLLER_AXIS_LEFTY: out = ControllerAxis::LeftY; return true;
    case SDL_CONTROLLER_AXIS_RIGHTX: out = ControllerAxis::RightX; return true;
    case SDL_CONTROLLER_AXIS_RIGHTY: out = ControllerAxis::RightY; return true;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: out = ControllerAxis::TriggerLeft; return true;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: out = ControllerAxis::TriggerRight; return true;
    default: return false;
  }
}

// Follows the same contract as FromSdlAxis: out is untouched on false.
bool FromSdlPadButton(Uint8 b, ControllerButton& out) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: out = ControllerButton::A; return true;
    case SDL_CONTROLLER_BUTTON_B: out = ControllerButton::B; return true;
    case SDL_CONTROLLER_BUTTON_X: out = ControllerButton::X; return true;
    case SDL_CONTROLLER_BUTTON_Y: out = ControllerButton::Y; return true;
    case SDL_CONTROLLER_BUTTON_BACK: out = ControllerButton::Back; return true;
    case SDL_CONTROLLER_BUTTON_GUIDE: out = ControllerButton::Guide; return true;
    case SDL_CONTROLLER_BUTTON_START: out = ControllerButton::Start; return true;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: out = ControllerButton::LeftStick; return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: out = ControllerButton::RightStick; return true;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: out = ControllerButton::LeftShoulder; return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: out = ControllerButton::RightShoulder; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: out = ControllerButton::DPadUp; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: out = ControllerButton::DPadDown; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: out = ControllerButton::DPadLeft; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: out = ControllerButton::DPadRight; return true;
    default: return false;
  }
}

// The two sizes differ on high-density displays, where one point covers several pixels.
struct WindowFrame {
  Vector2 points{0};  // window size in screen points
  Vector2 pixels{0};  // drawable size
};

// Without a window, because the id is 0 or SDL no longer knows it, both sizes fall back to the
// last reported screen size, which makes the scale 1.
WindowFrame FrameOf(Uint32 windowId) {
  WindowFrame f;
  SDL_Window* w = windowId ? SDL_GetWindowFromID(windowId) : nullptr;
  if (!w) {
    f.points = f.pixels = Input::screenSize();
    return f;
  }
  int pw = 0, ph = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(w, &pw, &ph);
  SDL_GL_GetDrawableSize(w, &dw, &dh);
  // If no drawable size is available, the window size stands in and points count as pixels.
  if (dw <= 0 || dh <= 0) dw = pw, dh = ph;
  f.points = Vector2(pw, ph);
  f.pixels = Vector2(dw, dh);
  return f;
}

// A window point (top-left origin) as a drawable pixel with a bottom-left origin.
Vector2 PointToPixels(Uint32 windowId, int x, int y) {
  const WindowFrame f = FrameOf(windowId);
  // The guards avoid dividing by a zero window size.
  const Vector2 scale(f.points.x > 0 ? f.pixels.x / f.points.x : 1.f, f.points.y > 0 ? f.pixels.y / f.points.y : 1.f);
  // Adding 0.5 aims at the middle of the point. With 800x600 points drawn as 1600x1200 pixels,
  // point (0, 0) becomes (0.5 * 2, 1200 - 0.5 * 2) = (1, 1199).
  return {(static_cast<float>(x) + 0.5f) * scale.x, f.pixels.y - (static_cast<float>(y) + 0.5f) * scale.y};
}

// SDL's finger ids are large and arbitrary; the game sees small ones, reused once free.
std::vector<std::pair<SDL_FingerID, int>>& Fingers() {
  static std::vector<std::pair<SDL_FingerID, int>> fingers;
  return fingers;
}

// Looks up the small id for an SDL finger. Only a finger-down passes create; for the other events
// an unknown finger gives -1.
int FingerIndex(SDL_FingerID id, bool create) {
  auto& fingers = Fingers();
  for (auto& [sdlId, index] : fingers)
    if (sdlId == id) return index;
  if (!create) return -1;
  // Takes the lowest number not in use: with 0 and 2 taken, the next finger gets 1.
  int index = 0;
  while (std::any_of(fingers.begin(), fingers.end(), [&](const auto& f) { return f.second == index; })) ++index;
  fingers.emplace_back(id, index);
  return index;
}

// Call this after the Ended touch has been fed, since the number is free for another finger from
// here on.
void ForgetFinger(SDL_FingerID id) {
  std::erase_if(Fingers(), [&](const auto& f) { return f.first == id; });
}

// Holds the handles that this code opened and must close, either when the device is removed or at
// shutdown.
std::vector<SDL_GameController*>& Controllers() {
  static std::vector<SDL_GameController*> controllers;
  return controllers;
}

void UpdateScreenSize(Uint32 windowId) {
  const WindowFrame f = FrameOf(windowId);
  // An empty drawable is not passed on, so the last real size stays in use.
  if (f.pixels.x > 0 && f.pixels.y > 0) InputState::SetScreenSize(f.pixels);
}

}  // namespace

bool InitSdlGameControllers() {
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return true;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    Debug::Log(std::string("Game controllers unavailable: ") + SDL_GetError());
    return false;
  }
  return true;
}

// Each open controller's slot (its index in PadSlots), kept for its life so a seat keeps its pad.
std::array<SDL_JoystickID, Input::kMaxPads>& PadSlots() {
  static std::array<SDL_JoystickID, Input::kMaxPads> slots = [] {
    std::array<SDL_JoystickID, Input::kMaxPads> s;
    // -1 marks a free slot. The array must be filled by hand because 0 is a valid SDL instance id.
    s.fill(-1);
    return s;
  }();
  return slots;
}

int PadSlot(SDL_JoystickID id) {
  for (int i = 0; i < Input::kMaxPads; ++i)
    if (PadSlots()[size_t(i)] == id) return i;
  return -1;
}

// The order matters: handles are closed while the subsystem still runs, and the slots are reported
// as disconnected before they are wiped, since the loop reads them to know which were in use.
void ShutdownSdlGameControllers() {
  for (SDL_GameController* c : Controllers()) SDL_GameControllerClose(c);
  Controllers().clear();
  for (int i = 0; i < Input::kMaxPads; ++i)
    if (PadSlots()[size_t(i)] >= 0) InputState::OnPadConnected(i, false);
  PadSlots().fill(-1);
  // Also covers controllers that were open without a slot.
  InputState::OnControllerConnected(false);
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (SDL_WasInit(0) == 0) SDL_Quit();  // the last user of SDL frees its process-wide state
  }
}

// The pointer must lead to an SDL_Event; it is untyped so that callers need not include SDL's
// headers. Null is ignored.
void FeedSdlEvent(const void* sdlEvent) {
  if (!sdlEvent) return;
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // The system's auto-repeat is not a new press, so it is left out here.
      if (e.key.repeat) break;
      const KeyCode k = FromScancode(e.key.keysym.scancode);
      if (k != KeyCode::None) InputState::OnKey(k, e.type == SDL_KEYDOWN);
      break;
    }
    case SDL_MOUSEMOTION:
      InputState::OnMouseMove(PointToPixels(e.motion.windowID, e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int b = FromSdlButton(e.button.button);
      if (b < 0) break;
      // The position is updated before the button, so a click is read where it happened even if no
      // motion event came first.
      InputState::OnMouseMove(PointToPixels(e.button.windowID, e.button.x, e.button.y));
      InputState::OnMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_MOUSEWHEEL: {
      // The precise value can be a fraction of a notch, as smooth wheels and trackpads report it.
      float y = e.wheel.preciseY;
      // With a flipped ("natural") wheel direction SDL reports the opposite sign; negating it
      // keeps + as away from the user.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      InputState::OnScroll(y);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // the mouse already speaks for itself
      const WindowFrame f = FrameOf(e.tfinger.windowID);
      // SDL gives finger positions as fractions of the window from its top-left corner. In a
      // 1000x500 pixel window (0.25, 0.2) becomes (250, 0.8 * 500) = (250, 400).
      const Vector2 p(e.tfinger.x * f.pixels.x, (1.f - e.tfinger.y) * f.pixels.y);
      const int id = FingerIndex(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      // Drops motion and release of fingers with no entry, such as those still on the screen after
      // a focus loss cleared the table.
      if (id < 0) break;
      const TouchPhase phase = e.type == SDL_FINGERDOWN   ? TouchPhase::Began
                               : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
      InputState::OnTouch(id, phase, p);
      // Comes last because OnTouch needs the number that this frees.
      if (e.type == SDL_FINGERUP) ForgetFinger(e.tfinger.fingerId);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      // In an added event "which" is a device index, while in the removed, axis and button events
      // it is an instance id. The slots store the instance id, so it is fetched from the opened
      // controller below.
      SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
      if (!c) {
        Debug::Log(std::string("Game controller could not be opened: ") + SDL_GetError());
        break;
      }
      Controllers().push_back(c);
      InputState::OnControllerConnected(true);
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
      // A controller that already has a slot keeps it. When all slots are taken, a further one
      // gets none and its events reach only the merged state.
      if (PadSlot(id) < 0)
        for (int i = 0; i < Input::kMaxPads; ++i)
          if (PadSlots()[size_t(i)] < 0) {
            PadSlots()[size_t(i)] = id;
            InputState::OnPadConnected(i, true);
            break;
          }
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto& cs = Controllers();
      if (SDL_GameController* c = SDL_GameControllerFromInstanceID(e.cdevice.which)) {
        // The handle leaves the list before it is closed, so the list does not keep a dead pointer
        // that shutdown would close again.
        std::erase(cs, c);
        SDL_GameControllerClose(c);
      }
      if (const int slot = PadSlot(e.cdevice.which); slot >= 0) {
        // Frees the slot for the next controller; the other pads keep their numbers.
        PadSlots()[size_t(slot)] = -1;
        InputState::OnPadConnected(slot, false);
      }
      if (cs.empty()) InputState::OnControllerConnected(false);
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      ControllerAxis axis;
      if (!FromSdlAxis(e.caxis.axis, axis)) break;
      // Scales SDL's 16-bit range to about -1 to 1: 16384 gives 0.5. The lowest value, -32768,
      // lands just below -1 and is clamped by InputState.
      float v = static_cast<float>(e.caxis.value) / 32767.f;
      // SDL's sticks read +Y downwards; the game's read up.
      if (axis == ControllerAxis::LeftY || axis == ControllerAxis::RightY) v = -v;
      // A pad with a slot updates its own state and the merged one; a pad without a slot updates
      // only the merged one.
      if (const int slot = PadSlot(e.caxis.which); slot >= 0) InputState::OnPadAxis(slot, axis, v);
      else InputState::OnControllerAxis(axis, v);
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      ControllerButton b;
      if (!FromSdlPadButton(e.cbutton.button, b)) break;
      const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      if (const int slot = PadSlot(e.cbutton.which); slot >= 0) InputState::OnPadButton(slot, b, down);
      else InputState::OnControllerButton(b, down);
      break;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Releases made while another window has the focus may not arrive here, so everything is
        // let go now; otherwise a key could stay held.
        InputState::ReleaseAll();
        // The old finger numbers are dropped with their cancelled touches, and a new finger-down
        // starts again from the lowest number.
        Fingers().clear();
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                 e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        UpdateScreenSize(e.window.windowID);
      }
      break;
    default:
      break;
  }
}

// Unlike FeedSdlEvent, it passes on key repeats, keys that map to None and button -1, and keeps
// the top-left origin. A null or unhandled event returns a default WindowEvent.
WindowEvent DescribeSdlEvent(const void* sdlEvent, float pixelScale) {
  WindowEvent w;
  if (!sdlEvent) return w;
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      w.type = WindowEvent::Type::Key;
      w.key = FromScancode(e.key.keysym.scancode);
      w.down = e.type == SDL_KEYDOWN;
      w.repeat = e.key.repeat != 0;
      break;
    case SDL_MOUSEMOTION:
      w.type = WindowEvent::Type::PointerMove;
      // Scales points to pixels without the half-point shift or the y flip of PointToPixels: (100,
      // 50) at scale 2 gives (200, 100).
      w.position = glm::vec2(e.motion.x, e.motion.y) * pixelScale;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      w.type = WindowEvent::Type::PointerButton;
      w.button = FromSdlButton(e.button.button);
      w.down = e.type == SDL_MOUSEBUTTONDOWN;
      w.position = glm::vec2(e.button.x, e.button.y) * pixelScale;
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      // An unknown pad button leaves the event in its default state, because the type is set only
      // after the mapping succeeds.
      if (FromSdlPadButton(e.cbutton.button, w.padButton)) {
        w.type = WindowEvent::Type::PadButton;
        w.down = e.type == SDL_CONTROLLERBUTTONDOWN;
      }
      break;
    case SDL_WINDOWEVENT: w.type = WindowEvent::Type::Window; break;
    default: break;
  }
  return w;
}

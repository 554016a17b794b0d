#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/render/image.h"

#include "platform/input/input.h"

struct SDL_Window;  // declared only: SDL stays inside the platform

// What the window saw, in the game's terms, for whoever looks before the game's input does (a
// pause overlay). Pointer positions are drawable pixels with a top-left origin, like the UI's.
struct WindowEvent {
  enum class Type { Other, Window, Key, PointerMove, PointerButton, PadButton };
  Type type = Type::Other;
  KeyCode key = KeyCode::None;  // Key
  bool down = false;            // Key, PointerButton
  bool repeat = false;          // Key: held down long enough to repeat
  int button = -1;              // PointerButton: 0 left, 1 right, 2 middle (-1 another)
  glm::vec2 position{0};        // PointerMove, PointerButton
  ControllerButton padButton = ControllerButton::A;  // PadButton (with down)
};

struct WindowOptions {
  std::string title = "ragbrawl";
  int width = 1280;   // in screen points
  int height = 720;
  bool resizable = true;
  bool fullscreen = false;  // desktop-sized borderless
  bool hidden = false;      // never shown; for screenshots under Xvfb
  bool vsync = true;
  bool highDpi = true;      // ask for a full-resolution drawable on high-DPI screens
  bool fullscreenKey = true;  // F11 toggles fullscreen inside PollEvents
  bool gameControllers = false;  // open attached game controllers for the game's input
  bool offscreen = false;     // render without a screen (SDL's off-screen driver)
};

// The game window with its OpenGL 3.3 core context (current on the creating thread).
class Window {
 public:
  // Null, with a log line, when there is no display or no OpenGL 3.3 core context.
  static std::unique_ptr<Window> Create(const WindowOptions& options = {});
  // False when no screen can be reached (no X server or Wayland): SDL would then fall back to
  // an off-screen driver, where a window opens but nobody sees it.
  static bool DisplayReachable();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Size in screen points: the frame of pointer events.
  glm::ivec2 Size() const;
  // Size in pixels of what is drawn; larger than Size() on high-DPI screens.
  glm::ivec2 DrawableSize() const;
  // Drawable pixels per screen point (1 on ordinary screens).
  float PixelScale() const;
  // Drawable pixels per millimetre of the display the window is on; 0 when the display does not
  // say.
  float PixelsPerMillimetre() const;
  // Margins of the drawable, in pixels, that the system keeps for itself (notches, home bar).
  struct Insets {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  Insets SafeInsets() const;
  bool HasTouchScreen() const;

  // Pumps the window's queue. Each event is shown to `look` first (if given); unless it returns
  // false the event then reaches the game's input (InputState). Quit requests and the fullscreen
  // key are noted here as well.
  void PollEvents(const std::function<bool(const WindowEvent&)>& look = {});
  bool QuitRequested() const { return quitRequested_; }
  void RequestQuit() { quitRequested_ = true; }
  void ClearQuitRequest() { quitRequested_ = false; }

  void SetFullscreen(bool fullscreen);
  bool IsFullscreen() const;
  void ToggleFullscreen() { SetFullscreen(!IsFullscreen()); }
  void SetTitle(std::string_view title);
  void SetVsync(bool vsync);
  // Whether buffer swaps wait for the display (the driver may refuse vsync).
  bool SwapsWithVsync() const;
  bool IsHidden() const { return hidden_; }

  void MakeCurrent();
  void SwapBuffers();

  // The default framebuffer's back buffer as it is now (call after drawing, before SwapBuffers).
  Image ReadPixels() const;
  bool SavePng(const std::string& path) const;

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool quitRequested_ = false;
  bool hidden_ = false;
  bool fullscreenKey_ = true;
  bool gameControllers_ = false;
};

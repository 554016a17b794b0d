#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/render/image.h"

// SDL's types, declared here so that this header does not pull SDL in. Include <SDL.h> where
// the events are read.
union SDL_Event;
struct SDL_Window;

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
};

// The game window with its OpenGL 3.3 core context (current on the creating thread).
class Window {
 public:
  // Null, with a log line, when there is no display or no OpenGL 3.3 core context.
  static std::unique_ptr<Window> Create(const WindowOptions& options = {});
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

  // Pumps SDL's queue and hands every event to `handler` (which may be empty). Quit requests and
  // the fullscreen key are noted here as well.
  void PollEvents(const std::function<void(const SDL_Event&)>& handler);
  bool QuitRequested() const { return quitRequested_; }
  void RequestQuit() { quitRequested_ = true; }
  void ClearQuitRequest() { quitRequested_ = false; }

  void SetFullscreen(bool fullscreen);
  bool IsFullscreen() const;
  void ToggleFullscreen() { SetFullscreen(!IsFullscreen()); }
  void SetTitle(std::string_view title);
  void SetVsync(bool vsync);
  bool IsHidden() const { return hidden_; }

  void MakeCurrent();
  void SwapBuffers();

  // The default framebuffer's back buffer as it is now (call after drawing, before SwapBuffers).
  Image ReadPixels() const;
  bool SavePng(const std::string& path) const;

  SDL_Window* NativeWindow() const { return window_; }

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool quitRequested_ = false;
  bool hidden_ = false;
  bool fullscreenKey_ = true;
};

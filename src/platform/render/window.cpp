/*
 * Opens an SDL window with an OpenGL context and carries events, buffer swaps and pixels between
 * SDL and the game. Create builds the object step by step, so the destructor has to cope with one
 * that got only part of the way. PollEvents drains SDL's queue, keeps close requests as a flag,
 * and offers each event to the caller's callback before the game's input gets it. Sizes come in
 * two units, screen points and drawable pixels, and PixelScale links them.
 */
#include "platform/render/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>

#include "input_sdl.h"
#include "platform/debug.h"

std::unique_ptr<Window> Window::Create(const WindowOptions& options) {
  // SDL reads this hint while the video system starts, so it has to be set before
  // SDL_InitSubSystem.
  if (options.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Debug::Log(std::string("Window: cannot start the video system: ") + SDL_GetError());
    return nullptr;
  }
  // These attributes shape windows and contexts created later; set after SDL_CreateWindow they
  // would come too late.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // The renderer draws into its own framebuffers; the window's needs no depth or samples.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);

  Uint32 flags = SDL_WINDOW_OPENGL;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  if (options.fullscreen && !options.hidden) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;

  // Brings odd sizes into range instead of failing: a width of 0 becomes 1, and 20000 becomes
  // 16384.
  int w = std::clamp(options.width, 1, 16384), h = std::clamp(options.height, 1, 16384);
  if (w != options.width || h != options.height)
    Debug::Log("Window: size " + std::to_string(options.width) + "x" + std::to_string(options.height) + " clamped");

  // From here the object owns the video system's start, so an early return undoes whatever exists
  // by then. The private constructor rules out make_unique.
  std::unique_ptr<Window> window(new Window());
  window->hidden_ = options.hidden;
  window->fullscreenKey_ = options.fullscreenKey;
  window->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window->window_) {
    Debug::Log(std::string("Window: cannot create the window: ") + SDL_GetError());
    return nullptr;  // the destructor releases the video system
  }
  window->context_ = SDL_GL_CreateContext(window->window_);
  if (!window->context_) {
    Debug::Log(std::string("Window: cannot create an OpenGL 3.3 core context: ") + SDL_GetError());
    return nullptr;
  }
  SDL_GL_MakeCurrent(window->window_, static_cast<SDL_GLContext>(window->context_));
  // epoxy gives the version as major times ten plus minor, so 3.3 reads as 33. It asks the current
  // context, hence the MakeCurrent before it.
  if (epoxy_gl_version() < 33) {
    Debug::Log("Window: OpenGL " + std::to_string(epoxy_gl_version()) + " is older than 3.3");
    return nullptr;
  }
  // The swap interval belongs to the current context, so this has to follow MakeCurrent.
  window->SetVsync(options.vsync && !options.hidden);
  if (options.gameControllers) window->gameControllers_ = InitSdlGameControllers();
  return window;
}

bool Window::DisplayReachable() {
  // X needs DISPLAY; Wayland needs its runtime folder. Without any of them (nor a driver named
  // by hand) there is nothing to ask, and asking makes the Wayland library complain on stderr.
  auto set = [](const char* name) {
    const char* v = SDL_getenv(name);
    return v && *v;
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("XDG_RUNTIME_DIR") && !set("SDL_VIDEODRIVER")) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL may start with a driver that shows nothing, so a successful start is not enough and the
  // driver's name decides.
  const bool shown = driver && SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0;
  // SDL counts starts and quits of a subsystem, so this leaves the video system running for a
  // window that is already open.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return shown;
}

// Releases in reverse order of creation: the context goes before its window, and the video system
// last.
Window::~Window() {
  if (gameControllers_) ShutdownSdlGameControllers();
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

glm::ivec2 Window::Size() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return {w, h};
}

glm::ivec2 Window::DrawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return {w, h};
}

float Window::PixelScale() const {
  glm::ivec2 points = Size(), pixels = DrawableSize();
  // For example, 2560 pixels across 1280 points gives 2. A width of 0 gives 1 instead of dividing
  // by zero.
  return points.x > 0 ? static_cast<float>(pixels.x) / points.x : 1.0f;
}

void Window::PollEvents(const std::function<bool(const WindowEvent&)>& look) {
  const float pixelScale = look ? PixelScale() : 1.0f;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) quitRequested_ = true;
    // SDL_QUIT normally comes when the last window closes; this also catches the closing of this
    // window while others are open.
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
        event.window.windowID == SDL_GetWindowID(window_))
      quitRequested_ = true;
    // Repeats are ignored, or holding F11 would flip the mode back and forth. The key press still
    // goes on to `look` and the game's input.
    if (fullscreenKey_ && event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F11 && !event.key.repeat)
      ToggleFullscreen();
    if (!look || look(DescribeSdlEvent(&event, pixelScale))) FeedSdlEvent(&event);
  }
}

void Window::SetFullscreen(bool fullscreen) {
  if (hidden_ || fullscreen == IsFullscreen()) return;
  if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    Debug::Log(std::string("Window: cannot switch fullscreen: ") + SDL_GetError());
}

bool Window::IsFullscreen() const {
  return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

void Window::SetTitle(std::string_view title) { SDL_SetWindowTitle(window_, std::string(title).c_str()); }

void Window::SetVsync(bool vsync) {
  // Adaptive sync first where the driver has it, plain vsync otherwise.
  if (vsync && SDL_GL_SetSwapInterval(-1) == 0) return;
  SDL_GL_SetSwapInterval(vsync ? 1 : 0);
}

// Adaptive sync reports -1, so the test is for anything but 0.
bool Window::SwapsWithVsync() const { return SDL_GL_GetSwapInterval() != 0; }

void Window::MakeCurrent() { SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)); }

void Window::SwapBuffers() { SDL_GL_SwapWindow(window_); }

Image Window::ReadPixels() const {
  Image image;
  glm::ivec2 size = DrawableSize();
  if (size.x <= 0 || size.y <= 0) return image;
  image.width = size.x;
  image.height = size.y;
  image.rgba.resize(static_cast<size_t>(size.x) * size.y * 4);
  // Framebuffer 0 is the window's own. The read binding stays there afterwards.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<uint8_t> raw(image.rgba.size());
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  size_t row = static_cast<size_t>(size.x) * 4;
  // In an image 720 rows high, row 0 is copied from raw row 719.
  for (int y = 0; y < size.y; ++y)  // GL's rows run bottom-up
    std::copy_n(&raw[(size.y - 1 - y) * row], row, &image.rgba[y * row]);
  // Makes the picture opaque whatever alpha the drawing left in the back buffer.
  for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

bool Window::SavePng(const std::string& path) const { return ::SavePng(path, ReadPixels()); }

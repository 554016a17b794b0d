// The game in a window: the window's events feed the input layer, the engine runs in real time,
// the scene renderer draws each frame. Esc opens a small pause menu. With --screenshot the run is
// fixed (1/60 s frames in a hidden window) so the picture is the same every time.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/autopilot.h"
#include "app/fighter_report.h"
#include "app/interrupt.h"
#include "app/report.h"
#include "content/content.h"
#include "platform/audio/audio_system.h"
#include "platform/data_folder.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/input/input.h"
#include "platform/render/image.h"
#include "platform/render/renderer.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/text.h"
#include "platform/render/ui_draw.h"
#include "platform/render/window.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/telemetry.h"
#include "platform/ui/ui_renderer.h"

namespace {

constexpr const char* kLobby = "GameLobbySingle";

// Resume, back to the lobby, quit: a panel in the middle of the frame, for mouse and keys.
class PauseMenu {
 public:
  enum class Choice { None, Resume, Lobby, Quit };

  bool open = false;

  void Open(bool lobbyAvailable) {
    open = true;
    items_.clear();
    items_.push_back({"继续游戏", Choice::Resume});
    if (lobbyAvailable) items_.push_back({"返回大厅", Choice::Lobby});
    items_.push_back({"退出游戏", Choice::Quit});
    selected_ = 0;
  }

  // Positions are frame pixels, top-left origin. Held keys repeat through the list.
  Choice Handle(const WindowEvent& e) {
    switch (e.type) {
      case WindowEvent::Type::PointerMove: {
        const int hit = HitTest(e.position);
        if (hit >= 0) selected_ = hit;
        return Choice::None;
      }
      case WindowEvent::Type::PointerButton: {
        if (e.button != 0) return Choice::None;
        const int hit = HitTest(e.position);
        if (e.down) {
          pressed_ = hit;
          return Choice::None;
        }
        const bool click = hit >= 0 && hit == pressed_;
        pressed_ = -1;
        return click ? items_[hit].choice : Choice::None;
      }
      case WindowEvent::Type::Key:
        if (!e.down) return Choice::None;
        switch (e.key) {
          case KeyCode::UpArrow:
          case KeyCode::W:
            selected_ = (selected_ + static_cast<int>(items_.size()) - 1) % static_cast<int>(items_.size());
            return Choice::None;
          case KeyCode::DownArrow:
          case KeyCode::S:
            selected_ = (selected_ + 1) % static_cast<int>(items_.size());
            return Choice::None;
          case KeyCode::Return:  // the keypad's Enter too
          case KeyCode::Space:
            return items_[selected_].choice;
          default: return Choice::None;
        }
      default: return Choice::None;
    }
  }

  void Layout(glm::vec2 frame) {
    scale_ = std::max(frame.y / 720.0f, 0.25f);
    const float w = 360 * scale_, rowH = 64 * scale_, gap = 16 * scale_, title = 96 * scale_;
    const float h = title + items_.size() * (rowH + gap) + 24 * scale_;
    panel_ = {(frame.x - w) * 0.5f, (frame.y - h) * 0.5f, w, h};
    buttons_.clear();
    for (size_t i = 0; i < items_.size(); ++i)
      buttons_.push_back({panel_.x + 32 * scale_, panel_.y + title + i * (rowH + gap), w - 64 * scale_, rowH});
  }

  void Draw(UiDraw& ui, Font* font) {
    const glm::vec2 frame = ui.Size();
    Layout(frame);
    ui.Rect({0, 0, frame.x, frame.y}, {0.02f, 0.03f, 0.06f, 0.55f});
    ui.Rect(panel_, {0.10f, 0.12f, 0.18f, 0.94f}, 22 * scale_);
    if (!font) return;
    TextStyle title;
    title.pixelSize = 44 * scale_;
    title.align = TextAlign::Center;
    title.verticalAlign = TextVerticalAlign::Middle;
    title.colour = {1.0f, 0.93f, 0.45f, 1.0f};
    ui.Text(*font, "暂停", {panel_.x + panel_.width * 0.5f, panel_.y + 52 * scale_}, title);
    for (size_t i = 0; i < items_.size(); ++i) {
      const bool on = static_cast<int>(i) == selected_;
      ui.Rect(buttons_[i], on ? glm::vec4(0.95f, 0.55f, 0.2f, 1.0f) : glm::vec4(0.24f, 0.28f, 0.38f, 1.0f), 14 * scale_);
      TextStyle label;
      label.pixelSize = 30 * scale_;
      label.align = TextAlign::Center;
      label.verticalAlign = TextVerticalAlign::Middle;
      const PixelRect& b = buttons_[i];
      ui.Text(*font, items_[i].label, {b.x + b.width * 0.5f, b.y + b.height * 0.5f}, label);
    }
  }

 private:
  struct Item {
    std::string label;
    Choice choice;
  };
  int HitTest(glm::vec2 p) const {
    for (size_t i = 0; i < buttons_.size(); ++i)
      if (buttons_[i].Contains(p)) return static_cast<int>(i);
    return -1;
  }
  std::vector<Item> items_;
  std::vector<PixelRect> buttons_;
  PixelRect panel_;
  float scale_ = 1;
  int selected_ = 0;
  int pressed_ = -1;
};

bool IsEscapeDown(const WindowEvent& e) {
  return e.type == WindowEvent::Type::Key && e.down && e.key == KeyCode::Escape && !e.repeat;
}

}  // namespace

int RunWindowed(const AppOptions& o) {
  const bool screenshot = !o.screenshot.empty();
  // Before SDL starts: SDL leaves signals alone once a handler is in place.
  CatchInterrupts();
  struct Release {
    ~Release() { ReleaseInterrupts(); }
  } release;
  const bool offscreen = !Window::DisplayReachable();
  if (offscreen) {
    // A picture needs no screen; a game nobody can see would play for ever.
    if (screenshot) {
      std::fprintf(stderr, "ragbrawl: no display; rendering %s off-screen\n", o.screenshot.c_str());
    } else {
      std::fprintf(stderr,
                   "ragbrawl: no display (no X server or Wayland reachable); run it on a desktop, under "
                   "xvfb-run, or with --headless\n");
      return 2;
    }
  }
  WindowOptions wo;
  wo.title = "ragbrawl";
  wo.width = 1280;
  wo.height = 720;
  wo.hidden = screenshot;
  wo.gameControllers = !screenshot;
  wo.offscreen = offscreen;
  std::unique_ptr<Window> window = Window::Create(wo);
  if (!window) {
    std::fprintf(stderr,
                 "ragbrawl: cannot open a window with OpenGL 3.3 (no display?); run under xvfb-run, or use "
                 "--headless\n");
    return 1;
  }
  RendererOptions ro;
  ro.msaaSamples = 4;
  std::unique_ptr<Renderer> renderer = Renderer::Create(ro);
  if (!renderer) {
    std::fprintf(stderr, "ragbrawl: the renderer could not start (see the log above)\n");
    return 1;
  }

  Engine::Init({false, o.seed, o.dataDir});
  DataFolder::Resolve(o.dataDir);
  StoredSettings::Open(DataFolder::Path() / "settings.json");
  Telemetry::Clear();
  Telemetry::SetCounterOwner(FighterCounterOwner);
  // A screenshot is a silent, fixed run; the game proper falls back to silence without a device.
  AudioSystem::Init(screenshot);
  Content::RegisterAll();

  std::unique_ptr<Font> regular = Font::Load({"Noto Sans CJK SC", false});
  std::unique_ptr<Font> bold = Font::Load({"Noto Sans CJK SC", true});
  UiRenderer::SetFont(regular.get(), bold ? bold.get() : regular.get());
  auto scene = std::make_unique<SceneRenderer>(*renderer);
  scene->SetFont(bold ? bold.get() : regular.get());

  int rc = 0;
  const std::string first = StartScene(o);
  if (!SceneManager::LoadSceneNow(first)) {
    std::fprintf(stderr, "ragbrawl: unknown scene \"%s\"\n", first.c_str());
    rc = 2;
  }

  ReportBeginRun();
  Engine::onFixedStepEnd = ReportSampleStep;
  // The loop owns the input frame (BeginFrame, then the window's events); the driver presses
  // and steers on top of that, inside the engine's input phase.
  Autopilot autopilot;
  if (o.autopilot) Engine::onInput = [&autopilot] { autopilot.Frame(); };
  RunFigures fig;
  PauseMenu pause;
  const auto wall0 = std::chrono::steady_clock::now();
  auto last = wall0;
  const double fixedDt = 1.0 / 60.0;
  // The frame is drawn inside the engine's frame, after LateUpdate and before destroys and loads.
  glm::ivec2 drawSize{0};
  bool drew = false;
  Engine::onRender = [&] {
    if (drawSize.x <= 0 || drawSize.y <= 0) return;
    scene->Render(drawSize);
    drew = true;
  };
  // Without vsync (some drivers, hidden windows) the loop would spin; 240 frames a second is plenty.
  const double minFrame = screenshot || window->SwapsWithVsync() ? 0.0 : 1.0 / 240.0;

  while (rc == 0 && !window->QuitRequested() && !Application::quitRequested()) {
    if (screenshot && fig.frames >= o.frames) break;
    if (InterruptSignal()) {
      // Ctrl-C or SIGTERM: the same way out as the menu's quit; a fixed run just stops.
      if (screenshot) rc = 128 + InterruptSignal();
      break;
    }
    if (!pause.open) InputState::BeginFrame();
    PauseMenu::Choice choice = PauseMenu::Choice::None;
    // Escape and the pause menu's events stop here; the rest goes on to the game's input.
    window->PollEvents([&](const WindowEvent& e) {
      if (screenshot) return false;  // a fixed run takes no input
      if (IsEscapeDown(e)) {
        if (pause.open) {
          choice = PauseMenu::Choice::Resume;
        } else {
          pause.Open(SceneManager::Has(kLobby));
          InputState::ReleaseAll();  // nothing stays held while the game stands still
          AudioSystem::SetPaused(true);
        }
        return false;
      }
      if (pause.open) {
        if (PauseMenu::Choice c = pause.Handle(e); c != PauseMenu::Choice::None) choice = c;
        return e.type == WindowEvent::Type::Window;  // focus and size still reach the input
      }
      return true;
    });
    switch (choice) {
      case PauseMenu::Choice::None: break;
      case PauseMenu::Choice::Quit: window->RequestQuit(); break;
      case PauseMenu::Choice::Lobby: SceneManager::LoadScene(kLobby); [[fallthrough]];
      case PauseMenu::Choice::Resume:
        pause.open = false;
        AudioSystem::SetPaused(false);
        last = std::chrono::steady_clock::now();  // the pause is not game time
        break;
    }
    if (window->QuitRequested()) break;

    auto now = std::chrono::steady_clock::now();
    double dt = screenshot ? fixedDt : std::chrono::duration<double>(now - last).count();
    if (dt < minFrame) {
      std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>((minFrame - dt) * 1000.0)));
      now = std::chrono::steady_clock::now();
      dt = std::chrono::duration<double>(now - last).count();
    }
    last = now;
    if (dt > 0.1) dt = 0.1;
    drawSize = window->DrawableSize();
    if (drawSize.x > 0 && drawSize.y > 0) InputState::SetScreenSize(Vector2(drawSize));

    drew = false;
    if (pause.open) {
      if (drawSize.x > 0 && drawSize.y > 0) {
        scene->Render(drawSize, [&](UiDraw& ui) { pause.Draw(ui, bold ? bold.get() : regular.get()); });
        drew = true;
      }
    } else {
      Engine::Frame(dt);
      ++fig.frames;
    }
    AudioSystem::Update(dt);
    if (drew) window->SwapBuffers();
    else std::this_thread::sleep_for(std::chrono::milliseconds(16));  // minimised: nothing to draw
  }
  Engine::onRender = nullptr;
  Engine::onInput = nullptr;
  fig.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  fig.drawCallsPerFrame = scene->AverageDrawCalls();
  fig.windowed = true;
  if (InterruptSignal())
    Debug::Log(std::string("interrupted by ") + InterruptName(InterruptSignal()) + " after " +
               std::to_string(fig.frames) + " frames");
  if (screenshot) fig.interruptedBy = InterruptSignal();
  Debug::FlushRepeats();

  if (rc == 0 && screenshot) {
    if (SavePng(o.screenshot, renderer->ReadPixels())) {
      std::fprintf(stderr, "ragbrawl: wrote %s after %lld frames (%.1f draw calls per frame)\n",
                   o.screenshot.c_str(), fig.frames, fig.drawCallsPerFrame);
    } else {
      std::fprintf(stderr, "ragbrawl: could not write the screenshot %s\n", o.screenshot.c_str());
      rc = 1;
    }
  }
  if ((rc == 0 || fig.interruptedBy) && !o.report.empty() && !WriteReport(o.report, BuildReport(o, fig)) && rc == 0)
    rc = 1;
  if (!StoredSettings::Save() && rc == 0) rc = 1;

  // Scenes first (their meshes and materials), then the GPU side while the context lives.
  Engine::Shutdown();
  AudioSystem::Shutdown();
  UiRenderer::Shutdown();
  scene.reset();
  regular.reset();
  bold.reset();
  renderer.reset();
  window.reset();  // and the game controllers with it
  StoredSettings::Close();
  return rc;
}

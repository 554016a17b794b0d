// The game in a window: the window's events feed the input layer, the engine runs in real time,
// the scene renderer draws each frame. Esc opens a small pause menu. With --screenshot the run is
// fixed (1/60 s frames in a hidden window) so the picture is the same every time; --frame-dt and
// --speed give fixed frames too, --speed N of them per drawn frame.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/autopilot.h"
#include "app/fighter_report.h"
#include "app/interrupt.h"
#include "app/match_log.h"
#include "app/online_client.h"
#include "match/replay.h"
#include "match/replay_requests.h"
#include "online/room_entry.h"
#include "app/report.h"
#include "content/content.h"
#include "fighter/seats.h"
#include "frontend/audio_manager.h"
#include "frontend/portrait_guard.h"
#include "platform/audio/audio_system.h"
#include "platform/data_folder.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/frame_budget.h"
#include "platform/input/input.h"
#include "platform/main_loop.h"
#include "platform/render/image.h"
#include "platform/render/render_quality.h"
#include "platform/render/renderer.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/text.h"
#include "platform/render/ui_draw.h"
#include "platform/render/window.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/telemetry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_renderer.h"

namespace {

constexpr const char* kLobby = "GameLobbySingle";
// A drawn frame that took longer than this many ticks lets the rest of its time go.
constexpr int kMaxTicksPerFrame = 6;

// Resume, back to the lobby, quit: a panel in the middle of the frame, for mouse and keys.
class PauseMenu {
 public:
  enum class Choice { None, Resume, Lobby, Sound, Quality, Quit };

  bool open = false;

  // The settings that leave the fight as it is (sound, picture quality) are switched here too; a
  // browser tab has no 退出游戏 (the browser closes it).
  void Open(bool lobbyAvailable) {
    open = true;
    items_.clear();
    items_.push_back({"继续游戏", Choice::Resume});
    if (lobbyAvailable) items_.push_back({"返回大厅", Choice::Lobby});
    items_.push_back({"", Choice::Sound});
    items_.push_back({"", Choice::Quality});
    if (Application::canQuit()) items_.push_back({"退出游戏", Choice::Quit});
    selected_ = 0;
    Relabel();
  }

  // The switches' labels say what they are set to.
  void Relabel() {
    for (Item& item : items_) {
      if (item.choice == Choice::Sound) item.label = AudioManager::IsMuted() ? "声音：关" : "声音：开";
      if (item.choice == Choice::Quality)
        item.label = std::string("画质：") + RenderQuality::Name(RenderQuality::Current());
    }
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
    // Rows a finger can hit (10 mm) on dense phones, as long as the panel fits the frame.
    const float units = 96 + float(items_.size()) * 80 + 24;
    scale_ = std::max(frame.y / 720.0f, 0.25f);
    scale_ = std::max(scale_, std::min(10 * Canvas::PixelsPerMillimetre() / 64, frame.y * 0.96f / units));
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

// The replay's own controls and its timeline: Space pauses, 1, 2 and 4 set the speed.
struct ReplayControls {
  bool on = false;
  bool paused = false;
  int speed = 1;

  // True for the keys it takes.
  bool Handle(const WindowEvent& e) {
    if (e.type != WindowEvent::Type::Key || !e.down || e.repeat) return false;
    switch (e.key) {
      case KeyCode::Space: paused = !paused; return true;
      case KeyCode::Alpha1: speed = 1; return true;
      case KeyCode::Alpha2: speed = 2; return true;
      case KeyCode::Alpha4: speed = 4; return true;
      default: return false;
    }
  }

  void Draw(UiDraw& ui, Font* font) const {
    const glm::vec2 frame = ui.Size();
    const float s = std::max(frame.y / 720.0f, 0.25f);
    const unsigned length = std::max(MatchLog::PlaybackLength(), 1u);
    const float share = std::min(1.0f, static_cast<float>(MatchLog::PlaybackTick()) / static_cast<float>(length));
    const PixelRect bar{frame.x * 0.2f, frame.y - 100 * s, frame.x * 0.6f, 14 * s};
    ui.Rect({bar.x - 12 * s, bar.y - 40 * s, bar.width + 24 * s, 66 * s}, {0.02f, 0.03f, 0.06f, 0.6f}, 12 * s);
    ui.Rect(bar, {1, 1, 1, 0.25f}, 7 * s);
    ui.Rect({bar.x, bar.y, bar.width * share, bar.height}, {0.98f, 0.62f, 0.18f, 1}, 7 * s);
    if (!font) return;
    const auto clock = [](unsigned ticks) {
      const unsigned secs = ticks / 60;
      char t[16];
      std::snprintf(t, sizeof t, "%02u:%02u", secs / 60, secs % 60);
      return std::string(t);
    };
    TextStyle label;
    label.pixelSize = 22 * s;
    label.verticalAlign = TextVerticalAlign::Middle;
    const std::string state = MatchLog::PlaybackDone() ? "回放结束" : paused ? "暂停" : "×" + std::to_string(speed);
    ui.Text(*font, "回放  " + clock(MatchLog::PlaybackTick()) + " / " + clock(length) + "   " + state +
                       "   空格 暂停   1 2 4 速度",
            {bar.x, bar.y - 18 * s}, label);
  }
};

bool IsEscapeDown(const WindowEvent& e) {
  return e.type == WindowEvent::Type::Key && e.down && e.key == KeyCode::Escape && !e.repeat;
}

// A game pad in the pause menu: the D-pad moves, A picks, B goes back (resumes). Its Start pauses
// and resumes like Esc, except in the lobby, where Start begins a shared-screen match.
WindowEvent PadAsKey(const WindowEvent& e) {
  WindowEvent k;
  if (e.type != WindowEvent::Type::PadButton) return k;
  k.type = WindowEvent::Type::Key;
  k.down = e.down;
  switch (e.padButton) {
    case ControllerButton::DPadUp: k.key = KeyCode::UpArrow; break;
    case ControllerButton::DPadDown: k.key = KeyCode::DownArrow; break;
    case ControllerButton::A: k.key = KeyCode::Return; break;
    case ControllerButton::B: k.key = KeyCode::Escape; break;
    default: k.type = WindowEvent::Type::Other; break;
  }
  return k;
}

bool IsPadPause(const WindowEvent& e, bool paused) {
  if (e.type != WindowEvent::Type::PadButton || !e.down || e.padButton != ControllerButton::Start) return false;
  const Scene* s = SceneManager::GetActiveScene();
  return paused || !s || s->name() != kLobby;
}

// One windowed run. It lives on the heap: in the browser the frames keep coming after
// RunWindowed has returned.
class WindowedRun {
 public:
  explicit WindowedRun(const AppOptions& o) : o_(o), screenshot_(!o.screenshot.empty()) {}
  ~WindowedRun() {
    if (catching_) ReleaseInterrupts();
  }

  void OpenPause() {
    pause_.Open(SceneManager::Has(kLobby));
    InputState::ReleaseAll();  // nothing stays held while the game stands still
    AudioSystem::SetPaused(true);
  }
  // 0 when the loop may start; else the exit code.
  int Start();
  // One pass of the loop; false once the run is over.
  bool Frame();
  // After the last frame: the screenshot, the report, and everything shut down in order.
  int Finish();

 private:
  const AppOptions o_;
  const bool screenshot_;
  bool catching_ = false;
  // Fixed frames (a screenshot, --frame-dt or --speed) instead of real time.
  bool fixed_ = false;
  std::unique_ptr<Window> window_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<Font> regular_, bold_;
  std::unique_ptr<SceneRenderer> scene_;
  Autopilot autopilot_;
  RunFigures fig_;
  PauseMenu pause_;
  ReplayControls replay_;
  std::chrono::steady_clock::time_point wall0_, last_;
  double minFrame_ = 0;
  glm::ivec2 drawSize_{0};
  bool drew_ = false;
  bool drawThisFrame_ = true;
  long long shotFrames_ = 0;  // a screenshot of the "请横屏" screen counts its frames too
  bool portrait_ = false;     // the frame is taller than wide: every scene waits
  int rc_ = 0;
};

int WindowedRun::Start() {
  // Before SDL starts: SDL leaves signals alone once a handler is in place.
  CatchInterrupts();
  catching_ = true;
  const bool offscreen = !Window::DisplayReachable();
  if (offscreen) {
    // A picture needs no screen; a game nobody can see would play for ever.
    if (screenshot_) {
      std::fprintf(stderr, "ragbrawl: no display; rendering %s off-screen\n", o_.screenshot.c_str());
    } else {
      std::fprintf(stderr,
                   "ragbrawl: no display (no X server or Wayland reachable); run it on a desktop, under "
                   "xvfb-run, or with --headless\n");
      return 2;
    }
  }
  WindowOptions wo;
  wo.title = "ragbrawl";
  wo.width = o_.windowWidth;
  wo.height = o_.windowHeight;
  wo.hidden = screenshot_;
  wo.gameControllers = !screenshot_;
  wo.offscreen = offscreen;
  window_ = Window::Create(wo);
  if (!window_) {
    std::fprintf(stderr,
                 "ragbrawl: cannot open a window with OpenGL 3.3 (no display?); run under xvfb-run, or use "
                 "--headless\n");
    return 1;
  }
  RendererOptions ro;
  // On dense screens (phones, at two or three pixels a point) edges are fine without
  // multisampling, and the fill rate is better spent on the pixels themselves.
  ro.msaaSamples = window_->PixelScale() >= 2.0f ? 0 : 4;
  renderer_ = Renderer::Create(ro);
  if (!renderer_) {
    std::fprintf(stderr, "ragbrawl: the renderer could not start (see the log above)\n");
    return 1;
  }

  Engine::Init({false, o_.seed, o_.dataDir});
  DataFolder::Resolve(o_.dataDir);
  StoredSettings::Open(DataFolder::Path() / "settings.json");
  Telemetry::Clear();
  Telemetry::SetCounterOwner(FighterCounterOwner);
  // A screenshot is a silent, fixed run; the game proper falls back to silence without a device.
  AudioSystem::Init(screenshot_);
  Content::RegisterAll();
  // The screen's shape for phone layouts: density for touch sizes, margins the UI keeps clear.
  if (const float pxPerMm = window_->PixelsPerMillimetre(); pxPerMm > 0) {
    Canvas::SetPixelsPerMillimetre(pxPerMm);
    Debug::Log("Screen: " + std::to_string(pxPerMm) + " pixels per millimetre");
  } else {
    // No density from the display (an off-screen server): a point is taken as a phone's CSS
    // pixel, as the page does, so a phone-shaped window lays its touch buttons out as a phone.
    Canvas::SetPixelsPerMillimetre(160.0f / 25.4f * window_->PixelScale());
    Debug::Log("Screen: no density from the display; taking 160 points an inch");
  }
  if (o_.safeAreaSet) {
    Canvas::SetSafeArea({float(o_.safeArea[0]), float(o_.safeArea[1]), float(o_.safeArea[2]), float(o_.safeArea[3])});
  } else {
    const Window::Insets in = window_->SafeInsets();
    Canvas::SetSafeArea({float(in.left), float(in.top), float(in.right), float(in.bottom)});
  }
  // Key hints show from the start on a desktop; on a touch screen only once a key is pressed.
  InputState::SetLastDevice(window_->HasTouchScreen() ? InputDevice::None : InputDevice::Keyboard);

  regular_ = Font::Load({"Noto Sans CJK SC", false});
  bold_ = Font::Load({"Noto Sans CJK SC", true});
  UiRenderer::SetFont(regular_.get(), bold_ ? bold_.get() : regular_.get());
  scene_ = std::make_unique<SceneRenderer>(*renderer_);
  scene_->SetFont(bold_ ? bold_.get() : regular_.get());

  replay_.on = !o_.replay.empty();
  MatchLog::Attach(!replay_.on && !screenshot_, o_.autopilot ? AutopilotProbe : nullptr);
  const bool online = !o_.join.empty();
  if (!online && !StartRun(o_)) rc_ = 2;

  ReportBeginRun();
  Engine::onFixedStepEnd = ReportSampleStep;
  // Each tick starts with its input: the driver's lobby presses, then one command per seat.
  if (!replay_.on) Seats::SetSource(o_.autopilot ? Seats::Source(AutopilotCommand) : nullptr);
  Engine::onFrameEnd = [] {
    MatchLog::AfterTick();
    ReportSampleTick();
  };
  Engine::onInput = [this] {
    if (o_.autopilot && o_.join.empty()) autopilot_.Frame();
    Seats::Tick();
  };
  // A room's match: its own scene, its seat's commands to the room (after the seats' sources).
  if (online && !OnlineClient::Begin(o_)) rc_ = 2;
  fixed_ = screenshot_ || o_.frameDtGiven || o_.speed > 1;
  RenderQuality::EnableAutoDrop(!fixed_);  // slow frames lower the quality in real-time play only
  wall0_ = last_ = std::chrono::steady_clock::now();
  // Drawn once a frame, after the frame's ticks, between the last two of them.
  Engine::onBeforeLastTick = [this] { scene_->KeepPreviousPoses(); };
  Engine::onRender = [this] {
    if (!drawThisFrame_ || drawSize_.x <= 0 || drawSize_.y <= 0) return;
    if (replay_.on) scene_->Render(drawSize_, [this](UiDraw& ui) { replay_.Draw(ui, bold_ ? bold_.get() : regular_.get()); });
    else if (OnlineClient::Active())
      scene_->Render(drawSize_, [this](UiDraw& ui) { OnlineClient::DrawHud(ui, bold_ ? bold_.get() : regular_.get()); });
    else scene_->Render(drawSize_);
    drew_ = true;
  };
  LiveReport::SetSource([this] {
    RunFigures now = fig_;
    now.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0_).count();
    now.drawCallsPerFrame = scene_->AverageDrawCalls();
    now.frameBudget = FrameBudget::Json(FrameBudget::WholeRun());
    now.windowed = true;
    return BuildReport(o_, now);
  });
  // Without vsync (some drivers, hidden windows) the loop would spin; 240 frames a second is plenty.
  minFrame_ = fixed_ || window_->SwapsWithVsync() ? 0.0 : 1.0 / 240.0;
  return rc_;
}

bool WindowedRun::Frame() {
  if (rc_ != 0 || window_->QuitRequested() || Application::quitRequested()) return false;
  if (screenshot_ && shotFrames_ >= o_.frames) return false;
  if (InterruptSignal()) {
    // Ctrl-C or SIGTERM: the same way out as the menu's quit, with the signal's exit code.
    rc_ = 128 + InterruptSignal();
    return false;
  }
  // The engine ends each tick's input frame; events polled now are the next tick's.
  PauseMenu::Choice choice = PauseMenu::Choice::None;
  // Escape and the pause menu's events stop here; the rest goes on to the game's input.
  window_->PollEvents([&](const WindowEvent& e) {
    if (screenshot_) return false;  // a fixed run takes no input
    const WindowEvent pad = pause_.open ? PadAsKey(e) : WindowEvent{};
    if (IsEscapeDown(e) || IsEscapeDown(pad) || IsPadPause(e, pause_.open)) {
      if (pause_.open) choice = PauseMenu::Choice::Resume;
      else OpenPause();
      return false;
    }
    if (portrait_ && !pause_.open) return e.type == WindowEvent::Type::Window;  // only size and focus
    if (replay_.on && !pause_.open && replay_.Handle(e)) return false;
    if (!pause_.open && OnlineClient::HandleEvent(e)) return false;
    if (pause_.open) {
      if (PauseMenu::Choice c = pause_.Handle(pad.type == WindowEvent::Type::Key ? pad : e); c != PauseMenu::Choice::None)
        choice = c;
      return e.type == WindowEvent::Type::Window;  // focus and size still reach the input
    }
    return true;
  });
  // The stage's pause button (a touch screen has no Esc) opens the same menu.
  if (Application::TakePauseRequest() && !pause_.open && !screenshot_) OpenPause();
  switch (choice) {
    case PauseMenu::Choice::None: break;
    case PauseMenu::Choice::Quit: window_->RequestQuit(); break;
    case PauseMenu::Choice::Sound:
      AudioManager::SetMuted(!AudioManager::IsMuted());
      pause_.Relabel();
      break;
    case PauseMenu::Choice::Quality:
      RenderQuality::Set(static_cast<RenderQuality::Level>((RenderQuality::Current() + 1) % 3), true);
      pause_.Relabel();
      break;
    case PauseMenu::Choice::Lobby:
      if (replay_.on) {
        // Back from a replay to the game proper.
        MatchLog::EndPlayback();
        replay_ = ReplayControls{};
        Seats::SetSource(o_.autopilot ? Seats::Source(AutopilotCommand) : nullptr);
      }
      OnlineClient::End();  // leaves the room, if in one
      SceneManager::LoadScene(kLobby);
      [[fallthrough]];
    case PauseMenu::Choice::Resume:
      pause_.open = false;
      AudioSystem::SetPaused(portrait_);
      last_ = std::chrono::steady_clock::now();  // the pause is not game time
      break;
  }
  if (window_->QuitRequested()) return false;
  if (OnlineClient::WantsLobby()) {  // 离开房间
    OnlineClient::End();
    SceneManager::LoadScene(kLobby);
  }
  // A room asked for in the lobby: the given server, else the stored one.
  if (std::string code; RoomRequests::Take(code)) {
    AppOptions online = o_;
    online.join = OnlineClient::RoomTarget(
        !o_.server.empty() ? o_.server : StoredSettings::GetString("NetworkAddress", "127.0.0.1:8018"), code);
    OnlineClient::End();
    if (!OnlineClient::Begin(online)) Debug::Log("房间 " + online.join + ": not a room's address");
  }
  // A replay picked in the lobby's list.
  if (std::filesystem::path file; ReplayRequests::TakePlay(file)) {
    Replay replay;
    std::string why;
    if (!LoadReplay(file, replay, why) || !MatchLog::BeginPlayback(replay, why, AutopilotProbe)) {
      Debug::Log("回放 " + file.filename().string() + ": " + why);
    } else {
      replay_ = ReplayControls{};
      replay_.on = true;
    }
  }

  auto now = std::chrono::steady_clock::now();
  double dt = fixed_ ? o_.frameDt : std::chrono::duration<double>(now - last_).count();
  if (dt < minFrame_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>((minFrame_ - dt) * 1000.0)));
    now = std::chrono::steady_clock::now();
    dt = std::chrono::duration<double>(now - last_).count();
  }
  last_ = now;
  if (!fixed_ && dt > 0.1) dt = 0.1;
  drawSize_ = window_->DrawableSize();
  if (drawSize_.x > 0 && drawSize_.y > 0) InputState::SetScreenSize(Vector2(drawSize_));
  if (const bool nowPortrait = PortraitGuard::Blocks(Vector2(drawSize_)); nowPortrait != portrait_) {
    portrait_ = nowPortrait;
    if (portrait_) InputState::ReleaseAll();
    if (!pause_.open) AudioSystem::SetPaused(portrait_);
    last_ = std::chrono::steady_clock::now();
  }

  drew_ = false;
  if (portrait_ && !pause_.open) {
    scene_->Render(drawSize_, [&](UiDraw& ui) { PortraitGuard::Draw(ui, bold_ ? bold_.get() : regular_.get()); });
    drew_ = true;
    AudioSystem::Update(dt);
  } else if (pause_.open) {
    if (drawSize_.x > 0 && drawSize_.y > 0) {
      scene_->Render(drawSize_, [&](UiDraw& ui) { pause_.Draw(ui, bold_ ? bold_.get() : regular_.get()); });
      drew_ = true;
    }
    AudioSystem::Update(dt);
  } else {
    // Fast-forward: of the fixed frames of one drawn frame, only the last is drawn. Real time
    // runs the due ticks, a few at most after a stall (the rest of it slips).
    int steps = fixed_ && !screenshot_ ? o_.speed : 1;
    if (replay_.on) {
      steps *= replay_.speed;
      // A paused or finished replay stands on its frame: no time passes, the frame is drawn.
      if (replay_.paused || MatchLog::PlaybackDone()) {
        steps = 1;
        dt = 0;
      }
    }
    OnlineClient::Frame();  // the room's news and the puppets' poses, before the ticks
    const int maxTicks = fixed_ ? 1 << 30 : kMaxTicksPerFrame;
    for (int i = 0; i < steps && !Application::quitRequested(); ++i) {
      drawThisFrame_ = i == steps - 1;
      Engine::Advance(dt, maxTicks);
      ++fig_.frames;
      AudioSystem::Update(dt);
    }
    drawThisFrame_ = true;
  }
  ++shotFrames_;
  if (drew_) window_->SwapBuffers();
  else std::this_thread::sleep_for(std::chrono::milliseconds(16));  // minimised: nothing to draw
  return true;
}

int WindowedRun::Finish() {
  LiveReport::SetSource(nullptr);
  int rc = rc_;
  if (!scene_) return rc;  // the window or the renderer never came up
  Engine::onRender = nullptr;
  Engine::onInput = nullptr;
  Engine::onBeforeLastTick = nullptr;
  Engine::onFrameEnd = nullptr;
  MatchLog::Detach();
  const bool online = OnlineClient::Active();
  Seats::SetSource(nullptr);
  fig_.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0_).count();
  fig_.drawCallsPerFrame = scene_->AverageDrawCalls();
  fig_.frameBudget = FrameBudget::Json(FrameBudget::WholeRun());
  fig_.windowed = true;
  if (InterruptSignal())
    Debug::Log(std::string("interrupted by ") + InterruptName(InterruptSignal()) + " after " +
               std::to_string(fig_.frames) + " frames");
  fig_.interruptedBy = InterruptSignal();
  if (fig_.interruptedBy && rc == 0) rc = 128 + fig_.interruptedBy;
  Debug::FlushRepeats();

  if (rc == 0 && screenshot_) {
    if (SavePng(o_.screenshot, renderer_->ReadPixels())) {
      std::fprintf(stderr, "ragbrawl: wrote %s after %lld frames (%.1f draw calls per frame)\n",
                   o_.screenshot.c_str(), fig_.frames, fig_.drawCallsPerFrame);
    } else {
      std::fprintf(stderr, "ragbrawl: could not write the screenshot %s\n", o_.screenshot.c_str());
      rc = 1;
    }
  }
  if ((rc == 0 || fig_.interruptedBy) && !o_.report.empty() && !WriteReport(o_.report, BuildReport(o_, fig_)) &&
      rc == 0)
    rc = 1;
  if (!StoredSettings::Save() && rc == 0) rc = 1;
  FinishedWriting();
  if (online) OnlineClient::End();

  // Scenes first (their meshes and materials), then the GPU side while the context lives.
  Engine::Shutdown();
  AudioSystem::Shutdown();
  UiRenderer::Shutdown();
  scene_.reset();
  regular_.reset();
  bold_.reset();
  renderer_.reset();
  window_.reset();  // and the game controllers with it
  StoredSettings::Close();
  return rc;
}

}  // namespace

int RunWindowed(const AppOptions& o) {
  auto run = std::make_shared<WindowedRun>(o);
  if (const int rc = run->Start(); rc != 0) {
    run->Finish();
    return rc;
  }
  return RunMainLoop([run] { return run->Frame(); }, [run] { return run->Finish(); });
}

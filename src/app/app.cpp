/*
 * Turns a command line into one run and its exit code. RunApp parses the options, registers the
 * scenes, refuses a bad scene or path with code 2, then hands over to one run mode. The headless
 * mode starts the engine, storage and audio, has StartRun load a scene or begin a replay, then
 * steps fixed frames until the time is up, the game quits, a signal arrives or the playback ends.
 * Input, match log and report sampling are hooked onto Engine before that loop, and the report is
 * written before anything is torn down.
 */
#include "app/app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "app/autopilot.h"
#include "app/fighter_report.h"
#include "app/interrupt.h"
#include "app/match_log.h"
#include "app/report.h"
#include "app/run_paths.h"
#include "content/content.h"
#include "combat/tap_latch.h"
#include "fighter/role_game.h"
#include "fighter/create_player_single.h"
#include "fighter/fighter_command.h"
#include "fighter/seats.h"
#include "match/replay.h"
#include "platform/audio/audio_system.h"
#include "platform/data_folder.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/input/input.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/telemetry.h"
#include "platform/time.h"

namespace {
void PrintSceneNames(FILE* to, const char* indent) {
  for (const std::string& name : SceneManager::Names()) std::fprintf(to, "%s%s\n", indent, name.c_str());
}

void UnknownScene(const std::string& name) {
  std::fprintf(stderr, "ragbrawl: unknown scene \"%s\"; the scenes are:\n", name.c_str());
  PrintSceneNames(stderr, "  ");
}

// The folder is resolved first because the settings path is built from it.
void OpenStorage(const AppOptions& o) {
  DataFolder::Resolve(o.dataDir);
  StoredSettings::Open(DataFolder::Path() / "settings.json");
}
}  // namespace

// Kinds count up from the stored one and wrap: if that is kRoleTypeCount - 1, the second seat gets
// kind 0. The device table has four names, so o.seats must stay within 4, which the command line
// enforces.
void OfferCommandLineSeats(const AppOptions& o) {
  if (o.seats <= 1) return;
  static const char* const devices[] = {"keys-left", "keys-right", "pad0", "pad1"};
  MatchSetup setup;
  const int first = CreatePlayerSingle::StoredRoleType();
  for (int i = 0; i < o.seats && i < MatchSetup::kMaxSeats; ++i)
    setup.seats.push_back({(first + i) % kRoleTypeCount, TapLatch::SettingOn(),
                           o.autopilot ? "auto" : devices[i]});
  MatchSetup::SetPending(setup);
}

void AutopilotProbe(int seat, unsigned tick) {
  FighterCommand ignored;
  AutopilotCommand(seat, tick, ignored);
}

// A replay returns before seats and scene are looked at, so --seats and --scene do not affect it.
bool StartRun(const AppOptions& o) {
  if (!o.replay.empty()) {
    Replay replay;
    std::string why;
    if (!LoadReplay(o.replay, replay, why)) {
      std::fprintf(stderr, "ragbrawl: %s\n", why.c_str());
      return false;
    }
    if (!MatchLog::BeginPlayback(replay, why, AutopilotProbe)) {
      std::fprintf(stderr, "ragbrawl: --replay %s: %s\n", o.replay.c_str(), why.c_str());
      return false;
    }
    return true;
  }
  OfferCommandLineSeats(o);
  const std::string first = StartScene(o);
  if (SceneManager::LoadSceneNow(first)) return true;
  UnknownScene(first);
  return false;
}

std::string StartScene(const AppOptions& o) {
  if (!o.scene.empty()) return o.scene;
  return SceneManager::Has("GameLobbySingle") ? "GameLobbySingle" : "SandboxEmpty";
}

int RunHeadless(const AppOptions& o) {
  Engine::Init({true, o.seed, o.dataDir});
  OpenStorage(o);
  AudioSystem::Init(true);
  Telemetry::Clear();
  Telemetry::SetCounterOwner(FighterCounterOwner);
  // The frame time asked for is the frame time: no windowed cap on it.
  const float frameCap = Time::maximumDeltaTime;
  Time::maximumDeltaTime = std::max(frameCap, static_cast<float>(o.frameDt));
  // Attached before StartRun, because a replay begins its playback in there.
  MatchLog::Attach(o.replay.empty(), o.autopilot ? AutopilotProbe : nullptr);
  // A run that cannot start returns 2 and writes no report.
  if (!StartRun(o)) {
    MatchLog::Detach();
    Engine::Shutdown();
    AudioSystem::Shutdown();
    StoredSettings::Close();
    return 2;
  }
  ReportBeginRun();
  Engine::onFixedStepEnd = ReportSampleStep;
  Engine::onFrameEnd = [] {
    MatchLog::AfterTick();
    ReportSampleTick();
  };
  const bool replaying = !o.replay.empty();
  Autopilot autopilot;
  // Each tick starts with its input: the driver's lobby presses, then one command per seat.
  if (!replaying) Seats::SetSource(o.autopilot ? Seats::Source(AutopilotCommand) : nullptr);
  Engine::onInput = [&autopilot, &o] {
    if (o.autopilot) autopilot.Frame();
    Seats::Tick();
  };
  RunFigures fig;
  CatchInterrupts();
  const auto wall0 = std::chrono::steady_clock::now();
  // A replay plays its match to the end, whatever --seconds says.
  const long long totalFrames =
      replaying ? std::numeric_limits<long long>::max() : static_cast<long long>(o.seconds / o.frameDt + 0.5);
  // The added half rounds to the nearest frame: 60 s at 1/60 gives 3600 even if the division lands
  // just below it. The tests come before each frame, so --seconds 0 runs none.
  for (long long f = 0; f < totalFrames && !Application::quitRequested() && !InterruptSignal() &&
                        !(replaying && MatchLog::PlaybackDone());
       ++f) {
    // Audio advances by the same simulated time as the engine, not by the wall clock.
    Engine::Advance(o.frameDt);
    AudioSystem::Update(o.frameDt);
    ++fig.frames;
  }
  fig.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  // From here on the run is ending anyway; a further signal needs no more care than the first.
  fig.interruptedBy = InterruptSignal();
  if (fig.interruptedBy)
    Debug::Log(std::string("interrupted by ") + InterruptName(fig.interruptedBy) + " after " +
               std::to_string(fig.frames) + " frames");
  Debug::FlushRepeats();
  // The shell's convention for a run ended by a signal: SIGINT, number 2, gives 130.
  int rc = fig.interruptedBy ? 128 + fig.interruptedBy : 0;
  // The write is tried before rc is tested, so an interrupted run still gets its report, and a
  // failed write does not replace the signal's code. The settings below follow the same rule.
  if (!o.report.empty() && !WriteReport(o.report, BuildReport(o, fig)) && rc == 0) rc = 1;
  if (!StoredSettings::Save() && rc == 0) rc = 1;
  FinishedWriting();
  MatchLog::Detach();
  Engine::Shutdown();
  Seats::SetSource(nullptr);
  AudioSystem::Shutdown();
  StoredSettings::Close();
  ReleaseInterrupts();
  Time::maximumDeltaTime = frameCap;
  return rc;
}

int RunApp(int argc, const char* const* argv) {
  // Before anything else: a signal during start-up (the first scene load) still gets its report.
  CatchInterrupts();
  AppOptions o;
  std::string error;
  switch (ParseCommandLine(argc, argv, o, error)) {
    case ParseResult::Error:
      std::fprintf(stderr, "ragbrawl: %s\n", error.c_str());
      return 2;
    case ParseResult::Exit:
      if (o.showHelp) std::fputs(HelpText().c_str(), stdout);
      else std::printf("ragbrawl %s\n", RAGBRAWL_VERSION);
      return 0;
    case ParseResult::Run: break;
  }
  // The scene list and the --scene check below both read the registered names, so this has to come
  // first.
  Content::RegisterAll();
  if (o.listScenes) {
    PrintSceneNames(stdout, "");
    return 0;
  }
  if (!o.scene.empty() && !SceneManager::Has(o.scene)) {
    UnknownScene(o.scene);
    return 2;
  }
  if (o.headless && !o.screenshot.empty()) {
    std::fprintf(stderr, "ragbrawl: --screenshot needs a window (run under xvfb-run instead of --headless)\n");
    return 2;
  }
  // Paths before anything runs: a run that cannot keep its files must not start.
  auto refuse = [](const char* flag, const std::string& value, const std::string& why) {
    std::fprintf(stderr, "ragbrawl: %s %s: %s\n", flag, value.c_str(), why.c_str());
    return 2;
  };
  // The flag wins over the environment variable, which is then not checked at all. A variable set
  // to nothing counts as unset.
  if (!o.dataDir.empty()) {
    if (std::string why = CheckDataFolder(o.dataDir); !why.empty()) return refuse("--data-dir", o.dataDir, why);
  } else if (const char* env = std::getenv("RAGBRAWL_DATA_DIR"); env && *env) {
    if (std::string why = CheckDataFolder(env); !why.empty()) return refuse("RAGBRAWL_DATA_DIR", env, why);
  }
  if (!o.report.empty())
    if (std::string why = CheckOutputFile(o.report); !why.empty()) return refuse("--report", o.report, why);
  if (!o.screenshot.empty())
    if (std::string why = CheckOutputFile(o.screenshot); !why.empty())
      return refuse("--screenshot", o.screenshot, why);
  // The order decides when several modes are given: --join with --headless goes to RunJoin, not
  // RunHeadless.
  if (o.roomMatch) return RunRoomMatch(o);
  if (o.serve) return RunServe(o);
  if (!o.join.empty()) return RunJoin(o);
  if (o.headless) return RunHeadless(o);
  return RunWindowed(o);
}

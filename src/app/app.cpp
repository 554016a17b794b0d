#include "app/app.h"

#include <chrono>
#include <cstdio>

#include "app/autopilot.h"
#include "app/fighter_report.h"
#include "app/report.h"
#include "content/content.h"
#include "platform/audio/audio_system.h"
#include "platform/data_folder.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/input/input.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/telemetry.h"

namespace {
void PrintSceneNames(FILE* to, const char* indent) {
  for (const std::string& name : SceneManager::Names()) std::fprintf(to, "%s%s\n", indent, name.c_str());
}

void UnknownScene(const std::string& name) {
  std::fprintf(stderr, "ragbrawl: unknown scene \"%s\"; the scenes are:\n", name.c_str());
  PrintSceneNames(stderr, "  ");
}

void OpenStorage(const AppOptions& o) {
  DataFolder::Resolve(o.dataDir);
  StoredSettings::Open(DataFolder::Path() / "settings.json");
}
}  // namespace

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
  const std::string first = StartScene(o);
  if (!SceneManager::LoadSceneNow(first)) {
    UnknownScene(first);
    Engine::Shutdown();
    AudioSystem::Shutdown();
    return 2;
  }
  ReportBeginRun();
  Engine::onFixedStepEnd = ReportSampleStep;
  Autopilot autopilot;
  if (o.autopilot) Engine::onInput = [&autopilot] {
    InputState::BeginFrame();
    autopilot.Frame();
  };
  RunFigures fig;
  const auto wall0 = std::chrono::steady_clock::now();
  const long long totalFrames = static_cast<long long>(o.seconds / o.frameDt + 0.5);
  for (long long f = 0; f < totalFrames && !Application::quitRequested(); ++f) {
    Engine::Frame(o.frameDt);
    AudioSystem::Update(o.frameDt);
    ++fig.frames;
  }
  fig.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  int rc = 0;
  if (!o.report.empty() && !WriteReport(o.report, BuildReport(o, fig))) rc = 1;
  Engine::Shutdown();
  AudioSystem::Shutdown();
  StoredSettings::Close();
  return rc;
}

int RunApp(int argc, const char* const* argv) {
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
  if (o.headless) return RunHeadless(o);
  return RunWindowed(o);
}

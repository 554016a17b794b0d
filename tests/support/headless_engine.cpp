/*
 * Starts the process-wide engine for one test and shuts it down again when the object dies. The
 * constructor clears leftover log and collision state, initialises the engine, then registers and
 * loads the scene, so a test body finds it active. The object itself holds only the folder path;
 * its helpers go through the shared engine, scene and log, so two instances alive at once would
 * act on the same state.
 */
#include "support/headless_engine.h"

#include <stdlib.h>

#include <cmath>

#include "app/fighter_report.h"
#include "platform/data_folder.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/stored_settings.h"
#include "platform/telemetry.h"

HeadlessEngine::HeadlessEngine(unsigned long long seed, const std::string& sceneName, SceneBuilder builder) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ragbrawl-engine-XXXXXX").string();
  // mkdtemp fills in the X characters in place. If it fails, dataDir_ stays empty, and the checks
  // on it skip setting the folder here and removing it in the destructor.
  if (::mkdtemp(pattern.data())) dataDir_ = pattern;
  Debug::ClearLog();
  Physics::ResetLayerCollisionMatrix();
  EngineOptions options;
  options.headless = true;
  options.seed = seed;
  options.dataDir = dataDir_.string();
  Engine::Init(options);
  Telemetry::Clear();  // report counters are process-wide; each test starts from none
  Telemetry::SetCounterOwner(FighterCounterOwner);  // as the game runs
  if (!dataDir_.empty()) DataFolder::Set(dataDir_);
  SceneManager::Register(sceneName, builder ? std::move(builder) : SceneBuilder([](Scene&) {}));
  SceneManager::LoadSceneNow(sceneName);
}

HeadlessEngine::~HeadlessEngine() {
  Engine::Shutdown();
  StoredSettings::Close();
  Physics::ResetLayerCollisionMatrix();
  Debug::SetEcho(true);
  std::error_code ec;
  if (!dataDir_.empty()) std::filesystem::remove_all(dataDir_, ec);
}

Scene* HeadlessEngine::scene() const { return SceneManager::GetActiveScene(); }

GameObject* HeadlessEngine::Create(const std::string& name, Transform* parent) const {
  return NewGameObject(name, parent);
}

void HeadlessEngine::RunFrames(int n, float dt) {
  for (int i = 0; i < n; ++i) Engine::Frame(dt);
}

void HeadlessEngine::RunSeconds(float s, float dt) {
  if (!(dt > 0)) return;
  // The small subtraction absorbs float error: a quotient of 60.000004 would otherwise round up to
  // 61 frames instead of 60.
  const int frames = static_cast<int>(std::ceil(s / dt - 1e-4f));
  RunFrames(frames, dt);
}

void HeadlessEngine::Steps(int n) { RunFrames(n, 0.02f); }

bool HeadlessEngine::LogContains(std::string_view text) const { return LogCount(text) > 0; }

int HeadlessEngine::LogCount(std::string_view text) const {
  int n = 0;
  for (const auto& line : Debug::Lines())
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

void HeadlessEngine::Quiet() const { Debug::SetEcho(false); }

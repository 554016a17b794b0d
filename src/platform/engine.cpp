/*
 * Drives the game from one tick routine, RunTick, over clock state kept in file-level variables.
 * Frame runs a single tick of the caller's length and draws inside it; Advance banks drawn time in
 * one accumulator, spends it in ticks of kTickSeconds and draws once afterwards. Within a tick a
 * second accumulator turns the tick's length into fixed steps, so a tick may hold none, one or
 * several. Init clears these clocks and SetClock overwrites them, and both belong between ticks.
 */
#include "platform/engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <utility>

#include "platform/frame_budget.h"
#include "platform/input/input.h"
#include "platform/physics/physics_world.h"
#include "platform/scene.h"
#include "platform/scheduler.h"
#include "platform/time.h"

float Time::deltaTime = 0;
float Time::fixedDeltaTime = 0.02f;
float Time::unscaledDeltaTime = 0;
float Time::time = 0;
double Time::timeAsDouble = 0;
float Time::timeSinceLevelLoad = 0;
long long Time::frameCount = 0;
float Time::maximumDeltaTime = 0.1f;

namespace {
const auto g_start = std::chrono::steady_clock::now();
std::mt19937_64 g_rng(1);
unsigned long long g_seed = 1;
bool g_init = false;
bool g_quit = false;
bool g_pauseAsked = false;
bool g_headless = true;
long long g_steps = 0;
double g_fixedAccumulator = 0;
double g_frameTime = 0;
long long g_ticks = 0;
double g_tickAccumulator = 0;
float g_drawAlpha = 0;

// Sets both clocks from one double, so the float copy is rounded afresh each time and its error
// never adds up.
void SetTime(double t) {
  Time::timeAsDouble = t;
  Time::time = static_cast<float>(t);
}
}  // namespace

double Time::realtimeSinceStartup() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
}

void Random::InitState(unsigned long long seed) {
  g_seed = seed;
  g_rng.seed(seed);
}
unsigned long long Random::seed() { return g_seed; }

// hi is left out: Range(0, 3) gives 0, 1 or 2. An empty range returns lo without drawing a number,
// so the random sequence does not move on.
int Random::Range(int lo, int hi) {
  if (hi <= lo) return lo;
  return lo + static_cast<int>(g_rng() % static_cast<unsigned long long>(hi - lo));
}

float Random::Range(float lo, float hi) {
  if (hi <= lo) return lo;
  // 24 bits, both ends reachable.
  const double u = static_cast<double>(g_rng() >> 40) / static_cast<double>((1ull << 24) - 1);
  return static_cast<float>(lo + (hi - lo) * u);
}

float Random::value() { return Range(0.f, 1.f); }

std::function<void()> Engine::onInput;
std::function<void()> Engine::onRender;
std::function<void()> Engine::onFixedStepEnd;
std::function<void()> Engine::onFrameEnd;
std::function<void()> Engine::onBeforeLastTick;

// Hooks, fixedDeltaTime and maximumDeltaTime are left as they are, so values set before Init still
// hold after it.
void Engine::Init(const EngineOptions& options) {
  Random::InitState(options.seed);
  g_headless = options.headless;
  g_quit = false;
  g_pauseAsked = false;
  g_steps = 0;
  g_fixedAccumulator = 0;
  g_frameTime = 0;
  g_ticks = 0;
  g_tickAccumulator = 0;
  g_drawAlpha = 0;
  SetTime(0);
  Time::frameCount = 0;
  Time::deltaTime = 0;
  Time::timeSinceLevelLoad = 0;
  g_init = true;
}

void Engine::Shutdown() {
  // Scenes go first, while the hooks are still set.
  SceneManager::UnloadAll();
  onInput = onRender = onFixedStepEnd = onFrameEnd = onBeforeLastTick = nullptr;
  g_init = false;
}

bool Engine::initialized() { return g_init; }
long long Engine::physicsSteps() { return g_steps; }
long long Engine::ticks() { return g_ticks; }
float Engine::drawAlpha() { return g_drawAlpha; }
double Engine::physicsPhase() { return g_fixedAccumulator; }
double Engine::clockTime() { return g_frameTime; }

void Engine::SetClock(long long ticks, double time, double physicsPhase) {
  g_ticks = ticks < 0 ? 0 : ticks;
  Time::frameCount = g_ticks;
  // An unusable time is rebuilt from the tick count: 120 ticks give 2 seconds.
  g_frameTime = std::isfinite(time) && time >= 0 ? time : static_cast<double>(g_ticks) * kTickSeconds;
  SetTime(g_frameTime);
  g_fixedAccumulator = std::isfinite(physicsPhase) && physicsPhase >= 0 ? physicsPhase : 0;
  // Drawn time left from before must not make an extra tick after the new start.
  g_tickAccumulator = 0;
}

namespace {
void RunTick(double dt, bool draw) {
  FrameBudget::Scope logic(FrameBudget::kGameLogic);
  // Written as a negation so that NaN, which fails every comparison, becomes 0 as negative values
  // do.
  if (!(dt >= 0)) dt = 0;
  if (dt > Time::maximumDeltaTime) dt = Time::maximumDeltaTime;
  ++Time::frameCount;
  ++g_ticks;
  auto& onInput = Engine::onInput;
  auto& onFixedStepEnd = Engine::onFixedStepEnd;
  if (onInput) onInput();

  // Fixed steps due by the end of this frame.
  g_fixedAccumulator += dt;
  const double fixedDt = Time::fixedDeltaTime;
  const double frameStart = g_frameTime;
  // With steps of 0.02 and ticks of 1/60, the first tick runs no step; the second reaches 0.0333,
  // runs one and carries 0.0133 over. The slack lets a sum that rounding left just short still
  // count as a step.
  while (g_fixedAccumulator + 1e-9 >= fixedDt) {
    g_fixedAccumulator -= fixedDt;
    Scene* scene = SceneManager::GetActiveScene();
    Scene* persistent = SceneManager::PersistentScene();
    // What is left in the accumulator lies after this step. In that second tick: 0.0167 + (0.0167
    // - 0.0133) = 0.02.
    SetTime(frameStart + (dt - g_fixedAccumulator));  // the step's end time
    // Code in a fixed step reads the step's length here; the tick's own length is put back after
    // the loop.
    Time::deltaTime = Time::fixedDeltaTime;
    Time::unscaledDeltaTime = Time::fixedDeltaTime;
    // Each phase finishes for both scenes, the active one first, before the next phase begins.
    for (Scene* s : {scene, persistent})
      if (s) s->RunStarts();
    for (Scene* s : {scene, persistent})
      if (s) s->RunFixedUpdate();
    for (Scene* s : {scene, persistent})
      if (s && s->physicsIfAny()) s->physicsIfAny()->Step(Time::fixedDeltaTime);
    ++g_steps;
    Scheduler::RunFixed();
    if (onFixedStepEnd) onFixedStepEnd();
  }
  g_frameTime = frameStart + dt;
  SetTime(g_frameTime);
  Time::deltaTime = static_cast<float>(dt);
  Time::unscaledDeltaTime = static_cast<float>(dt);
  Time::timeSinceLevelLoad += static_cast<float>(dt);

  Scene* scene = SceneManager::GetActiveScene();
  Scene* persistent = SceneManager::PersistentScene();
  // Needed again after the loop, since a tick without a fixed step has not called it yet.
  for (Scene* s : {scene, persistent})
    if (s) s->RunStarts();
  for (Scene* s : {scene, persistent})
    if (s) s->RunUpdate();
  Scheduler::RunFrame();
  for (Scene* s : {scene, persistent})
    if (s) s->RunLateUpdate();
  if (draw && Engine::onRender) Engine::onRender();

  // Destroys and scene changes wait until the updates and any draw are over, so those phases work
  // on the same two scenes throughout.
  Scene::RunDelayedDestroys();
  for (Scene* s : {SceneManager::GetActiveScene(), SceneManager::PersistentScene()})
    if (s) s->FlushDestroys();
  SceneManager::ProcessPending();
  if (Engine::onFrameEnd) Engine::onFrameEnd();
}
}  // namespace

void Engine::Frame(double dt) {
  RunTick(dt, true);
  // Whoever sets onInput owns the input frame; otherwise edges last one frame, and events fed
  // between frames count for the next one.
  if (!onInput) InputState::BeginFrame();
}

// At 144 drawn frames a second, two frames bank 0.0139 and run nothing; the third reaches 0.0208,
// runs one tick and leaves 0.0042, a draw alpha of 0.25.
int Engine::Advance(double frameSeconds, int maxTicks) {
  if (!(frameSeconds >= 0)) frameSeconds = 0;
  if (maxTicks < 0) maxTicks = 0;
  g_tickAccumulator += frameSeconds;
  // The small slack keeps sums of frame times that should make a whole tick from falling short.
  long long due = static_cast<long long>(std::floor((g_tickAccumulator + 1e-9) / kTickSeconds));
  // With maxTicks 5, a frame of 0.2 seconds has 12 ticks due; 5 run and the time of the other 7 is
  // dropped, leaving nothing banked.
  if (due > maxTicks) {
    due = maxTicks;
    g_tickAccumulator = static_cast<double>(maxTicks) * kTickSeconds;  // the rest slips
  }
  for (long long i = 0; i < due; ++i) {
    // Not called when no tick is due, so the poses saved earlier keep serving the draws in
    // between.
    if (i == due - 1 && onBeforeLastTick) onBeforeLastTick();
    g_tickAccumulator -= kTickSeconds;
    RunTick(kTickSeconds, false);
    // Edges fed before this tick were its own; what comes in later counts for the next one,
    // even when a drawn frame runs no tick at all.
    InputState::BeginFrame();
  }
  // The slack can start a tick slightly early and leave a tiny negative rest.
  if (g_tickAccumulator < 0) g_tickAccumulator = 0;
  g_drawAlpha = static_cast<float>(std::min(g_tickAccumulator / kTickSeconds, 1.0));
  if (onRender) onRender();
  return static_cast<int>(due);
}

// Only raises a flag; the running tick goes on to its end.
void Application::Quit() { g_quit = true; }
bool Application::quitRequested() { return g_quit; }
void Application::ResetQuit() { g_quit = false; }
void Application::RequestPause() { g_pauseAsked = true; }
// Reads and clears in one go, so a request is handed out once however often it was made.
bool Application::TakePauseRequest() { return std::exchange(g_pauseAsked, false); }
bool Application::isHeadless() { return g_headless; }
void Application::SetHeadless(bool h) { g_headless = h; }

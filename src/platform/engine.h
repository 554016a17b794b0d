#pragma once
#include <functional>
#include <string>

struct EngineOptions {
  bool headless = true;
  unsigned long long seed = 1;
  std::string dataDir;  // empty: the usual search
};

// The game runs in ticks: input, fixed steps (FixedUpdate, physics, contacts, fixed-step
// routines), Update, routines, LateUpdate, then deferred destroys and scene loads. Drawing is
// apart from them: Advance runs the ticks a drawn frame's time has made due, then draws once,
// between the last two ticks, so the fight is the same at every drawing rate.
class Engine {
 public:
  static constexpr double kTickSeconds = 1.0 / 60.0;

  static void Init(const EngineOptions& options);
  static void Shutdown();
  // One tick of dt, drawn at its end (tests and tools that step the game by hand).
  static void Frame(double dt);
  // A drawn frame of frameSeconds: the due ticks of kTickSeconds, at most maxTicks of them (the
  // rest of the time is let go, so a slow frame cannot snowball), then one draw. Each tick
  // begins with onInput and ends the input frame. Returns the ticks run.
  static int Advance(double frameSeconds, int maxTicks = 1 << 30);
  // Where the last draw stood between the tick before and the last tick, in [0, 1).
  static float drawAlpha();
  static bool initialized();
  static long long physicsSteps();
  static long long ticks();
  // The clock a match starts from, so a replay meets the same tick times and step phases.
  static double clockTime();  // Time::timeAsDouble between ticks, bit for bit
  static double physicsPhase();
  static void SetClock(long long ticks, double time, double physicsPhase);

  // Hooks for the window layer and the app.
  static std::function<void()> onInput;  // at the start of each tick
  static std::function<void()> onRender;
  // Before the last tick of a drawn frame: the poses it starts from are what a draw blends from.
  static std::function<void()> onBeforeLastTick;
  static std::function<void()> onFixedStepEnd;  // after each physics step (the report samples here)
  static std::function<void()> onFrameEnd;
};

struct Application {
  static void Quit();
  static bool quitRequested();
  static void ResetQuit();
  // An on-screen pause button asks for the pause overlay (what Esc opens); the window layer
  // takes the request at its next frame.
  static void RequestPause();
  static bool TakePauseRequest();
  static std::string persistentDataPath();
  static bool isHeadless();
  static bool canQuit();  // false in a browser tab, which the browser closes
  static void SetHeadless(bool h);
};

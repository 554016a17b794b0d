#pragma once
#include <functional>
#include <string>

struct EngineOptions {
  bool headless = true;
  unsigned long long seed = 1;
  std::string dataDir;  // empty: the usual search
};

// The frame loop: input, fixed steps (FixedUpdate, physics, contacts, fixed-step routines),
// Update, routines, LateUpdate, render, then deferred destroys and scene loads.
class Engine {
 public:
  static void Init(const EngineOptions& options);
  static void Shutdown();
  static void Frame(double dt);
  static bool initialized();
  static long long physicsSteps();

  // Hooks for the window layer and the app.
  static std::function<void()> onInput;
  static std::function<void()> onRender;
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
  static void SetHeadless(bool h);
};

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
  static std::string persistentDataPath();
  static bool isHeadless();
  static bool canQuit();  // false in a browser tab, which the browser closes
  static void SetHeadless(bool h);
};

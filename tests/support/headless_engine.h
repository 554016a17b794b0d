#pragma once
// An in-process headless engine for tests: fixed seed, a temporary data folder, an empty
// active scene, and helpers to run frames and read the debug log.
//
//   TEST(Crate, FallsOnTheFloor) {
//     HeadlessEngine engine;                     // scene "Test" is loaded and empty
//     GameObject* floor = engine.Create("Floor");
//     floor->AddComponent<BoxCollider>()->size = {10, 1, 10};
//     ...
//     engine.Steps(50);                          // 50 frames of exactly one physics step each
//     EXPECT_TRUE(engine.LogContains("..."));
//   }
//
// or as a fixture base: `class MyTest : public HeadlessEngineTest {};` then `engine.` in TEST_F.
// Build objects with engine.Create (or NewGameObject) inside a BuildScope when several designer
// values must be in place before Awake, as a scene builder would:
//   { BuildScope scope; auto* go = engine.Create("A"); go->AddComponent<X>()->field = 3; }
// Stored settings stay in memory unless a test opens a file in dataDir(). Everything (scenes,
// routines, settings, the layer collision matrix, the debug log's echo) is reset in the destructor.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/scene.h"

class HeadlessEngine {
 public:
  // builder (optional) fills the scene before it becomes active, like a registered scene would.
  explicit HeadlessEngine(unsigned long long seed = 1, const std::string& sceneName = "Test",
                          SceneBuilder builder = nullptr);
  ~HeadlessEngine();
  HeadlessEngine(const HeadlessEngine&) = delete;
  HeadlessEngine& operator=(const HeadlessEngine&) = delete;

  Scene* scene() const;
  // A new object in the active scene.
  GameObject* Create(const std::string& name, Transform* parent = nullptr) const;

  // n frames of dt (the engine runs as many 0.02 s physics steps as fall due).
  void RunFrames(int n, float dt = 1.f / 60.f);
  // A click on a UI object as a player would make it: press and release over its middle.
  void Click(const char* objectName);
  // Frames of dt until s simulated seconds have passed.
  void RunSeconds(float s, float dt = 1.f / 60.f);
  // n frames of exactly 0.02 s: one physics step each, then Update and LateUpdate.
  void Steps(int n);

  // Debug log lines since the engine started.
  bool LogContains(std::string_view text) const;
  int LogCount(std::string_view text) const;
  // Silences stderr for tests that expect noise; restored in the destructor.
  void Quiet() const;

  const std::filesystem::path& dataDir() const { return dataDir_; }

 private:
  std::filesystem::path dataDir_;
};

class HeadlessEngineTest : public ::testing::Test {
 protected:
  HeadlessEngine engine;
};

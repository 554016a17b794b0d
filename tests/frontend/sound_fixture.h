#pragma once
// Sound emitters on real objects: the silent audio backend records every play; the fixture
// notes the game time at which each one happened.
#include "fighter/fighter_fixture.h"
#include "platform/input/input.h"

class SoundTest : public FighterTest {
 protected:
  std::shared_ptr<AudioClip> clip = AudioClip::Create("beep", 8000, 1, std::vector<std::int16_t>(400, 0));
  std::vector<double> plays;  // game times of the plays heard so far

  void SetUp() override {
    FighterTest::SetUp();
    InputState::Reset();
    AudioSystem::ClearRecord();
  }
  void TearDown() override {
    InputState::Reset();
    FighterTest::TearDown();
  }
  // Runs whole physics steps, noting the plays of each.
  void Run(double seconds) {
    const int n = static_cast<int>(seconds / Time::fixedDeltaTime + 0.5);
    for (int i = 0; i < n; ++i) {
      const std::uint64_t before = AudioSystem::PlayedCount();
      Steps(1);
      for (std::uint64_t k = before; k < AudioSystem::PlayedCount(); ++k) plays.push_back(Time::timeAsDouble);
    }
  }
  void RunTo(double t) { Run(t - Time::timeAsDouble); }
  int PlaysBetween(double from, double to) const {
    int n = 0;
    for (double t : plays)
      if (t > from && t <= to) ++n;
    return n;
  }
  // An object with an audio source.
  GameObject* Speaker(const std::string& name = "Speaker") {
    GameObject* go = Make(name);
    go->AddComponent<AudioSource>();
    return go;
  }
};

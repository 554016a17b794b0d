/*
 * Runs AudioManager's sounds, volumes, settings file and single surviving instance against a
 * headless engine. The fixture starts the audio system for each test and puts both volumes back to
 * 0 dB before and after it, since the mixer is shared. Tests create the objects the manager works
 * with, step the engine so new components can start, then read voices, play records, mixer
 * parameters or the file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "frontend/audio_manager.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/ui/slider.h"
#include "support/headless_engine.h"

namespace {

class AudioManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioSystem::Init(true);
    // The static pointer outlives a test, so it is dropped before the volumes are set.
    AudioManager::audioMixer.reset();
    // The mixer is shared through the resource cache: start each test from 0 dB.
    SetBoth(0);
  }
  void TearDown() override {
    SetBoth(0);
    AudioSystem::Shutdown();
  }
  static void SetBoth(float dB) {
    AudioManager::SetSFXVolume(dB);
    AudioManager::SetBGMVolume(dB);
  }
  static float Parameter(const char* name) {
    // No slider here reaches 12345, so a missing mixer or a parameter that was not filled in fails
    // the comparison instead of passing for 0 dB.
    float dB = 12345;
    if (AudioManager::audioMixer) AudioManager::audioMixer->GetFloat(name, dB);
    return dB;
  }
  static std::shared_ptr<AudioClip> Clip(const char* name, float seconds = 1) {
    // One channel at 8000 samples a second: the default length holds 8000 samples, a two-second
    // clip 16000.
    return AudioClip::Create(name, 8000, 1, std::vector<std::int16_t>(static_cast<size_t>(8000 * seconds), 200));
  }
  static int Plays(const std::string& clip) {
    int n = 0;
    // The comparison adds 1 for each matching record, so repeated plays of one clip are counted
    // separately.
    for (const PlayRecord& r : AudioSystem::Played()) n += r.clip == clip;
    return n;
  }
  Slider* MakeSlider(const char* name) {
    auto* slider = engine.Create(name)->AddComponent<Slider>();
    // The test values, such as -7.5 and -30, lie inside this range and should reach the mixer as
    // they are.
    slider->minValue = -80;
    slider->maxValue = 0;
    return slider;
  }

  // As a member, the engine exists before SetUp and is destroyed after TearDown, so the audio
  // system stops while it is still there.
  HeadlessEngine engine;
};

TEST_F(AudioManagerTest, TheFirstManagerSurvivesLoadsAndLaterOnesRemoveThemselves) {
  // The builder runs on every load of its scene, so loading WithManager twice creates a second
  // manager to compete with the first.
  auto build = [](Scene& s) {
    GameObject* go = s.CreateGameObject("AudioSource");
    go->AddComponent<AudioSource>();
    go->AddComponent<AudioManager>();
  };
  SceneManager::Register("WithManager", build);
  // An empty scene: a manager found after this load can only have been carried over.
  SceneManager::Register("Plain", [](Scene&) {});
  SceneManager::LoadSceneNow("WithManager");
  engine.Steps(1);
  AudioManager* first = AudioManager::instance.Get();
  ASSERT_NE(first, nullptr);
  SceneManager::LoadSceneNow("Plain");
  engine.Steps(1);
  EXPECT_EQ(AudioManager::instance.Get(), first);
  EXPECT_NE(GameObject::Find("AudioSource"), nullptr);  // kept across the load
  SceneManager::LoadSceneNow("WithManager");
  engine.Steps(1);
  EXPECT_EQ(AudioManager::instance.Get(), first);
  EXPECT_EQ(FindObjectsOfType<AudioManager>().size(), 1u);
}

TEST_F(AudioManagerTest, SlidersSetTheirOwnMixerParameterUnchanged) {
  Slider* sfx = MakeSlider("SliderSFX");
  Slider* bgm = MakeSlider("SliderBGM");
  engine.Create("Manager")->AddComponent<AudioManager>();
  engine.Steps(1);
  bgm->SetValue(-20);
  EXPECT_FLOAT_EQ(Parameter("BGM"), -20);
  // Each change is checked on both parameters, so crossed sliders would show up.
  EXPECT_FLOAT_EQ(Parameter("SFX"), 0);
  sfx->SetValue(-7.5f);
  EXPECT_FLOAT_EQ(Parameter("SFX"), -7.5f);
  EXPECT_FLOAT_EQ(Parameter("BGM"), -20);
}

TEST_F(AudioManagerTest, ASceneWithOnlyTheEffectsSliderConnectsThatOne) {
  Slider* sfx = MakeSlider("SliderSFX");
  engine.Create("Manager")->AddComponent<AudioManager>();
  engine.Steps(1);
  sfx->SetValue(-30);
  EXPECT_FLOAT_EQ(Parameter("SFX"), -30);
  // The missing music slider must neither stop the effects slider from connecting nor disturb the
  // 0 dB left by SetUp.
  EXPECT_FLOAT_EQ(Parameter("BGM"), 0);
}

TEST_F(AudioManagerTest, OneShotsOverlapOnTheAudioSourceAndTheLoopIsReplaced) {
  engine.Create("AudioSource")->AddComponent<AudioSource>();
  auto* music = engine.Create("BackgroundClip")->AddComponent<AudioSource>();
  engine.Steps(1);
  AudioManager::PlaySound(Clip("beep"));
  AudioManager::PlaySound(Clip("beep"));
  EXPECT_EQ(Plays("beep"), 2);
  EXPECT_EQ(AudioSystem::VoiceCount(), 2);
  AudioManager::PlaySound(nullptr);  // nothing, silently
  AudioManager::PlayLoop(Clip("calm", 2));
  AudioManager::PlayLoop(Clip("lively", 2));
  EXPECT_EQ(music->clip->name, "lively");
  EXPECT_TRUE(music->loop);
  EXPECT_TRUE(music->isPlaying());
  // Two beeps and the lively loop make 3; a calm loop still running would make 4.
  EXPECT_EQ(AudioSystem::VoiceCount(), 3);  // the calm loop stopped
  // Three seconds outlast the two-second clip, so it can still be playing only by having looped.
  engine.RunSeconds(3);
  EXPECT_TRUE(music->isPlaying());
}

TEST_F(AudioManagerTest, SoundsWithoutTheirObjectsDoNothing) {
  engine.Steps(1);
  AudioManager::PlaySound(Clip("beep"));
  AudioManager::PlayLoop(Clip("calm"));
  // This object exists but has no AudioSource, unlike the two calls above, where the named objects
  // are absent altogether.
  AudioManager::PlaySound(engine.Create("Silent"), Clip("beep"));
  EXPECT_EQ(AudioSystem::VoiceCount(), 0);
}

TEST_F(AudioManagerTest, TheSettingsFileHoldsOneJsonObjectAndALineEnd) {
  const auto path = engine.dataDir() / "Audio.json";
  auto read = [&] {
    // Binary mode keeps line ends untranslated, so the comparison sees the exact bytes.
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  AudioManager::AudioJsonStoring(0.75f);
  // 0.75 is exact in binary and can be compared as text. 0.1 is not, so the next case parses the
  // number and compares it as a float.
  EXPECT_EQ(read(), "{\"volume\":0.75}\n");
  AudioManager::AudioJsonStoring(0.1f);
  const std::string text = read();
  ASSERT_EQ(text.back(), '\n');
  const auto j = nlohmann::json::parse(text);
  ASSERT_EQ(j.size(), 1u);
  EXPECT_FLOAT_EQ(j["volume"].get<float>(), 0.1f);
  engine.Quiet();
  AudioManager::AudioJsonStoring(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(read(), text);  // not a number: refused, the file stays valid
  EXPECT_TRUE(engine.LogContains("Audio.json"));
}

}  // namespace

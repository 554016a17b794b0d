/*
 * Exercises playback, the mixer's group tree, clip loading and the limiter, mostly without a sound
 * device. AudioSystem::Init(true) selects a silent backend, and the tests move its clock by
 * calling Update, so voice times and ends can be checked exactly. AudioSystem is used through
 * static calls and its state is shared, so a test that calls Init has to end with Shutdown. Clips
 * are either silent ones built in memory or files from the asset folder and the data folder next
 * to this source. Two device tests choose an SDL driver through SDL_AUDIODRIVER, one that opens
 * and one that does not.
 */
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <fstream>
#include <limits>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/limiter.h"
#include "platform/debug.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {
const fs::path kSounds = fs::path(RAGBRAWL_ASSET_DIR) / "声音";

// A silent clip of exactly `seconds` at 1000 frames per second.
std::shared_ptr<AudioClip> Clip(const std::string& name, double seconds) {
  // The frame count is cut to a whole number: 0.5 s gives 500 frames and 0.01 s gives 10, but a
  // length with a fraction of a millisecond would come out short.
  return AudioClip::Create(name, 1000, 1, std::vector<std::int16_t>(std::size_t(seconds * 1000), 0));
}

// Gives each test a newly started silent system and an empty log. Echo is off because many tests
// provoke log lines on purpose; the lines are still kept for searching.
class AudioSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Debug::SetEcho(false);
    Debug::ClearLog();
    // Init tells whether a real device opened, so false is the expected answer for the silent
    // backend.
    ASSERT_FALSE(AudioSystem::Init(true));
  }
  void TearDown() override {
    AudioSystem::Shutdown();
    Debug::SetEcho(true);
  }
  // Steps are powers of two so voice times add up exactly.
  static void Run(double seconds, double step = 0.125) {
    // Run(3.375) makes exactly 27 updates. A length between two steps is rounded up: 0.3 would run
    // three steps, 0.375 s in all. A step such as 0.1 has no exact binary form, and its rounding
    // could add an update.
    for (double t = 0; t < seconds; t += step) AudioSystem::Update(step);
  }
};

// The first voice starts at 0 and the other two at 0.25, all 0.5 s long. The first therefore ends
// at 0.5 and the others at 0.75, though they share one clip.
TEST_F(AudioSystemTest, OneShotsOverlapAndEachEndsAfterItsOwnLength) {
  const auto clip = Clip("hit", 0.5);
  const VoiceHandle first = AudioSystem::PlayOneShot(clip);
  Run(0.25);
  const VoiceHandle second = AudioSystem::PlayOneShot(clip);
  const VoiceHandle third = AudioSystem::PlayOneShot(clip);  // same frame: a third voice
  EXPECT_NE(second, third);
  EXPECT_EQ(AudioSystem::VoiceCount(), 3);
  Run(0.125);
  EXPECT_TRUE(AudioSystem::IsPlaying(first));
  EXPECT_DOUBLE_EQ(AudioSystem::VoiceTime(first), 0.375);
  EXPECT_DOUBLE_EQ(AudioSystem::VoiceTime(second), 0.125);
  // The voice stands at exactly 0.5 of 0.5 s after this step, so reaching the length has to end
  // it, not only passing it.
  Run(0.125);  // first reaches its length
  EXPECT_FALSE(AudioSystem::IsPlaying(first));
  EXPECT_TRUE(AudioSystem::IsPlaying(second));
  EXPECT_TRUE(AudioSystem::IsPlaying(third));
  Run(0.25);
  EXPECT_EQ(AudioSystem::VoiceCount(), 0);
}

TEST_F(AudioSystemTest, LoopRunsRoundUntilStopped) {
  const auto music = Clip("music", 0.5);
  const VoiceHandle loop = AudioSystem::PlayLooped(music, 0.8f);
  // 3.375 s is six full rounds of 0.5 s plus 0.375 s, and the voice time is the place within the
  // current round.
  Run(3.375);
  ASSERT_TRUE(AudioSystem::IsPlaying(loop));
  EXPECT_DOUBLE_EQ(AudioSystem::VoiceTime(loop), 0.375);
  AudioSystem::Stop(loop);
  EXPECT_FALSE(AudioSystem::IsPlaying(loop));
  EXPECT_EQ(AudioSystem::VoiceTime(loop), 0.0);
  // Stopping nothing, or an ended voice, is harmless and touches no other voice.
  const VoiceHandle other = AudioSystem::PlayOneShot(music);
  // This handle's voice is gone and a newer one is playing. A handle has to stand for one play; if
  // it named a reusable slot, this call could cut off the newer voice.
  AudioSystem::Stop(loop);
  // 0 is the handle that means no voice; PlayOneShot returns it when given no clip.
  AudioSystem::Stop(0);
  EXPECT_TRUE(AudioSystem::IsPlaying(other));
}

// The early voice stays at 0.25 and the late one at 0 through ten paused seconds, while the clock
// reaches 10.25. After the pause another 0.25 s finishes the early voice and brings the late one
// only halfway.
TEST_F(AudioSystemTest, PauseHoldsEveryVoiceInPlaceWhileTheClockGoesOn) {
  const auto clip = Clip("beep", 0.5);
  const VoiceHandle early = AudioSystem::PlayOneShot(clip);
  Run(0.25);
  AudioSystem::SetPaused(true);
  const VoiceHandle late = AudioSystem::PlayOneShot(clip);  // starts held
  Run(10);
  EXPECT_TRUE(AudioSystem::IsPaused());
  EXPECT_TRUE(AudioSystem::IsPlaying(early));
  EXPECT_DOUBLE_EQ(AudioSystem::VoiceTime(early), 0.25);
  EXPECT_DOUBLE_EQ(AudioSystem::VoiceTime(late), 0.0);
  EXPECT_DOUBLE_EQ(AudioSystem::Time(), 10.25);
  AudioSystem::SetPaused(false);
  Run(0.25);
  EXPECT_FALSE(AudioSystem::IsPlaying(early));
  EXPECT_TRUE(AudioSystem::IsPlaying(late));
  // Only the time since the start counts for the record.
  ASSERT_EQ(AudioSystem::Played().size(), 2u);
  // The late play is recorded at 0.25, the clock when it was requested, although its voice did not
  // move until 10.25.
  EXPECT_DOUBLE_EQ(AudioSystem::Played()[1].time, 0.25);
}

TEST_F(AudioSystemTest, RecordsWhatPlayedWithGroupAndClampedVolume) {
  const auto mixer = AudioMixer::Load(kSounds / "PlayerAudioMixer.json");
  ASSERT_TRUE(mixer);
  const auto bell = Clip("钟声1", 1);
  AudioSystem::PlayOneShot(bell, 0.5f, mixer->FindGroup("SFX"));
  Run(0.5);
  // Volumes are clamped to 0 to 1, so 3.0 is recorded as 1 and the -1 below as 0. A play at volume
  // 0 is still a play and gets its entry.
  AudioSystem::PlayLooped(Clip("欢快1", 1), 3.0f, mixer->FindGroup("BGM"));
  AudioSystem::PlayOneShot(bell, -1.0f);
  // No clip gives no voice and no entry, which is why four calls leave three records.
  EXPECT_EQ(AudioSystem::PlayOneShot(nullptr), 0u);
  EXPECT_TRUE(Logged("without a clip"));

  const auto& played = AudioSystem::Played();
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[0].clip, "钟声1");
  EXPECT_EQ(played[0].group, "SFX");
  EXPECT_FLOAT_EQ(played[0].volume, 0.5f);
  EXPECT_DOUBLE_EQ(played[0].time, 0.0);
  EXPECT_FALSE(played[0].looped);
  EXPECT_EQ(played[1].clip, "欢快1");
  EXPECT_EQ(played[1].group, "BGM");
  EXPECT_FLOAT_EQ(played[1].volume, 1.0f);
  EXPECT_DOUBLE_EQ(played[1].time, 0.5);
  EXPECT_TRUE(played[1].looped);
  EXPECT_EQ(played[2].group, "");
  EXPECT_FLOAT_EQ(played[2].volume, 0.0f);
  AudioSystem::ClearRecord();
  EXPECT_TRUE(AudioSystem::Played().empty());
}

TEST_F(AudioSystemTest, TheRecordKeepsTheLatestPlaysOldestFirstAndCountsThemAll) {
  const auto blip = Clip("blip", 0.01);
  const auto last = Clip("last", 0.01);
  for (int i = 0; i < 1500; ++i) {
    AudioSystem::PlayOneShot(blip, static_cast<float>(i % 100) / 100);
    // Each blip lasts ten of these updates, so voices end along the way and only about ten sound
    // at once instead of 1500.
    AudioSystem::Update(0.001);
  }
  AudioSystem::PlayOneShot(last);
  EXPECT_EQ(AudioSystem::PlayedCount(), 1501u);
  const auto played = AudioSystem::Played();
  // The record holds 1024 plays. Of 1501, the first 477 have been dropped, so the oldest one left
  // is number 477, with volume 0.77 (477 % 100 = 77) and time 477 ms.
  ASSERT_EQ(played.size(), 1024u);
  // Plays 477 to 1500 (counting from 0), in order.
  EXPECT_FLOAT_EQ(played[0].volume, 0.77f);
  EXPECT_NEAR(played[0].time, 0.477, 1e-9);
  for (size_t i = 1; i + 1 < played.size(); ++i) ASSERT_LT(played[i - 1].time, played[i].time) << i;
  EXPECT_EQ(played.back().clip, "last");
  AudioSystem::ClearRecord();
  // Clearing also resets the total, which otherwise keeps counting past the 1024 entries kept.
  EXPECT_EQ(AudioSystem::PlayedCount(), 0u);
  EXPECT_TRUE(AudioSystem::Played().empty());
}

// A voice's effective volume is its own volume times its group's gain, worked out from the mixer's
// present settings and not fixed when the voice starts.
TEST_F(AudioSystemTest, GroupGainFollowsTheMixerWhileAVoicePlays) {
  const auto mixer = AudioMixer::Load(kSounds / "PlayerAudioMixer.json");
  ASSERT_TRUE(mixer);
  const VoiceHandle music = AudioSystem::PlayLooped(Clip("music", 1), 0.5f, mixer->FindGroup("BGM"));
  const VoiceHandle sound = AudioSystem::PlayOneShot(Clip("hit", 1), 1.0f, mixer->FindGroup("SFX"));
  EXPECT_FLOAT_EQ(AudioSystem::EffectiveVolume(music), 0.5f);
  ASSERT_TRUE(mixer->SetFloat("BGM", -20));
  // -20 dB is a factor of 0.1, so 0.5 becomes 0.05. The SFX voice does not change, since BGM is
  // not above it in the tree.
  EXPECT_FLOAT_EQ(AudioSystem::EffectiveVolume(music), 0.05f);
  EXPECT_FLOAT_EQ(AudioSystem::EffectiveVolume(sound), 1.0f);
  AudioSystem::SetVolume(music, 1.0f);
  EXPECT_FLOAT_EQ(AudioSystem::EffectiveVolume(music), 0.1f);
  // Master is the parent of both groups, and its lowest setting counts as a gain of exactly 0, so
  // both voices fall silent together.
  mixer->FindGroup("Master")->SetVolume(AudioMixer::kMinDecibels);
  EXPECT_EQ(AudioSystem::EffectiveVolume(music), 0.0f);
  EXPECT_EQ(AudioSystem::EffectiveVolume(sound), 0.0f);
}

TEST_F(AudioSystemTest, BadNumbersAreLoggedAndDoNoHarm) {
  // A volume that is not a number becomes 0 and is logged, but the voice still starts and runs.
  const VoiceHandle v = AudioSystem::PlayOneShot(Clip("hit", 1), std::nanf(""));
  EXPECT_EQ(AudioSystem::EffectiveVolume(v), 0.0f);
  EXPECT_TRUE(Logged("not a number"));
  // An infinite step would end every voice and spoil the clock for good, and a negative one would
  // run it backwards. Both are ignored, so the time stays 0 and the voice lives on.
  AudioSystem::Update(std::numeric_limits<double>::infinity());
  AudioSystem::Update(-1);
  EXPECT_TRUE(Logged("bad time step"));
  EXPECT_EQ(AudioSystem::Time(), 0.0);
  EXPECT_TRUE(AudioSystem::IsPlaying(v));
}

TEST(AudioMixerTest, ExposedParametersSetExactlyAndClampToTheVolumeRange) {
  Debug::SetEcho(false);
  Debug::ClearLog();
  const auto mixer = AudioMixer::Load(kSounds / "PlayerAudioMixer.json");
  ASSERT_TRUE(mixer);
  EXPECT_EQ(mixer->name, "PlayerAudioMixer");
  EXPECT_EQ(mixer->ExposedParameters(), (std::vector<std::string>{"BGM", "SFX"}));
  ASSERT_TRUE(mixer->FindGroup("Master") && mixer->FindGroup("SFX") && mixer->FindGroup("BGM"));
  EXPECT_EQ(mixer->FindGroup("SFX")->parent, mixer->FindGroup("Master"));

  // Both start at a value neither parameter should have, so a GetFloat that wrote nothing would
  // show.
  float sfx = 1, bgm = 1;
  ASSERT_TRUE(mixer->SetFloat("BGM", -20));
  ASSERT_TRUE(mixer->GetFloat("BGM", bgm) && mixer->GetFloat("SFX", sfx));
  EXPECT_EQ(bgm, -20.0f);
  EXPECT_EQ(sfx, 0.0f);
  // A value out of range is clamped and still counts as set. Only an unknown name or a NaN makes
  // SetFloat return false, and then the old value stays.
  EXPECT_TRUE(mixer->SetFloat("SFX", 35));
  EXPECT_TRUE(mixer->GetFloat("SFX", sfx));
  EXPECT_EQ(sfx, AudioMixer::kMaxDecibels);
  EXPECT_TRUE(mixer->SetFloat("SFX", -200));
  EXPECT_TRUE(mixer->GetFloat("SFX", sfx));
  EXPECT_EQ(sfx, AudioMixer::kMinDecibels);

  EXPECT_FALSE(mixer->SetFloat("Music", 0));
  EXPECT_TRUE(Logged("exposes no parameter Music"));
  EXPECT_FALSE(mixer->SetFloat("BGM", std::nanf("")));
  EXPECT_TRUE(mixer->GetFloat("BGM", bgm));
  EXPECT_EQ(bgm, -20.0f);
  float untouched = 7;
  EXPECT_FALSE(mixer->GetFloat("Music", untouched));
  EXPECT_EQ(untouched, 7.0f);
  Debug::SetEcho(true);
}

TEST(AudioMixerTest, DecibelsMapToLinearGainThroughTheGroupTree) {
  const struct {
    // Gain is 10 to the power dB / 20, except that -80 and below give 0 and not 0.0001. The 1e-5
    // tolerance is tight enough to tell the two apart.
    float dB, linear;
  } cases[] = {{0, 1}, {-20, 0.1f}, {-6.0206f, 0.5f}, {20, 10}, {-40, 0.01f}, {-80, 0}, {-90, 0}};
  for (const auto& c : cases) {
    EXPECT_NEAR(AudioMixer::DecibelsToLinear(c.dB), c.linear, 1e-5f) << c.dB;
    // Every level from -80 down maps to 0, so a gain of 0 cannot be turned back into the level it
    // came from; it gives the minimum instead.
    if (c.linear > 0) {
      EXPECT_NEAR(AudioMixer::LinearToDecibels(c.linear), c.dB, 1e-3f) << c.dB;
    }
  }
  EXPECT_EQ(AudioMixer::LinearToDecibels(0), AudioMixer::kMinDecibels);

  const auto mixer = AudioMixer::Load(kSounds / "PlayerAudioMixer.json");
  ASSERT_TRUE(mixer);
  mixer->FindGroup("Master")->SetVolume(-6.0206f);
  ASSERT_TRUE(mixer->SetFloat("SFX", -20));
  // Gains multiply down the tree: 0.5 from Master times 0.1 gives 0.05. BGM stays at 0 dB and
  // shows Master's 0.5 alone.
  EXPECT_NEAR(mixer->FindGroup("SFX")->Gain(), 0.05f, 1e-6f);
  EXPECT_NEAR(mixer->FindGroup("BGM")->Gain(), 0.5f, 1e-6f);
}

TEST(AudioMixerTest, BadDescriptionsAreLoggedAndBadEntriesSkipped) {
  Debug::SetEcho(false);
  // A description with no usable group gives no mixer at all. The last text does have a group, but
  // one without a name.
  const char* unusable[] = {"", "not json", "[1, 2]", R"({"exposed": {}})", R"({"groups": [{"volume": 3}]})"};
  for (const char* text : unusable) {
    Debug::ClearLog();
    EXPECT_FALSE(AudioMixer::Parse(text, "broken")) << text;
    EXPECT_TRUE(Logged("AudioMixer: broken")) << text;
  }
  Debug::ClearLog();
  // The groups are read in order and a parent has to come before its children. SFX is dropped
  // because Master is not there yet, Master keeps 0 dB because "loud" is no number, and the second
  // Master is a duplicate. Master and BGM remain, and the exposed SFX goes too because its group
  // is gone.
  const auto mixer = AudioMixer::Parse(R"({
    "groups": [ {"name": "SFX", "parent": "Master"}, {"name": "Master", "volume": "loud"},
                {"name": "Master"}, {"name": "BGM", "parent": "Master", "volume": -10} ],
    "exposed": { "BGM": "BGM", "SFX": "SFX" } })",
                                       "partly");
  ASSERT_TRUE(mixer);
  EXPECT_FALSE(mixer->FindGroup("SFX"));  // named its parent before the parent existed
  EXPECT_EQ(mixer->Groups().size(), 2u);
  EXPECT_EQ(mixer->FindGroup("Master")->Volume(), 0.0f);
  EXPECT_EQ(mixer->ExposedParameters(), std::vector<std::string>{"BGM"});
  float bgm = 0;
  EXPECT_TRUE(mixer->GetFloat("BGM", bgm));
  EXPECT_EQ(bgm, -10.0f);
  for (const char* why : {"SFX names no earlier group", "not a number", "duplicate group Master",
                          "parameter SFX names no group"})
    EXPECT_TRUE(Logged(why)) << why;

  EXPECT_FALSE(AudioMixer::Load("/nonexistent/Mixer.json"));
  EXPECT_TRUE(Logged("no such file"));
  Debug::SetEcho(true);
}

// The table states each file's length, so replacing a sound with one of another length means
// changing its row as well.
TEST(AudioClipTest, EveryGameSoundLoadsWithItsFormatAndLength) {
  const struct {
    const char* file;
    double seconds;
  } sounds[] = {{"UI/钟声1.wav", 3.0},   {"UI/倒计时1.wav", 0.26}, {"UI/欢快1.ogg", 68.0},
                {"UI/平静1.ogg", 64.0},  {"UI/开灯1.wav", 1.0},    {"UI/点击1.wav", 0.07},
                {"UI/悬停1.wav", 0.05},  {"角色/击打1.wav", 0.32}, {"角色/击打2.wav", 0.32},
                {"角色/倒地1.wav", 0.85}, {"角色/脚步1.wav", 0.16}, {"角色/跳跃1.wav", 0.36},
                {"角色/技能1.wav", 0.7},  {"角色/死亡1.wav", 1.7},  {"道具/爆炸1.wav", 2.0},
                {"道具/开关1.wav", 0.3}};
  for (const auto& s : sounds) {
    const auto clip = AudioClip::Load(kSounds / s.file);
    ASSERT_TRUE(clip) << s.file;
    EXPECT_EQ(clip->name, fs::path(s.file).stem().string());
    EXPECT_EQ(clip->frequency, 22050) << s.file;
    EXPECT_EQ(clip->channels, 1) << s.file;
    // The tolerance is one frame, so a length that is even slightly off in the file or the reader
    // is noticed.
    EXPECT_NEAR(clip->length, s.seconds, 1.0 / 22050) << s.file;
  }
  // The music loops last over a minute and are whole seconds of frames, so they loop without a
  // gap or a jump in time.
  for (const char* music : {"UI/欢快1.ogg", "UI/平静1.ogg"}) {
    const auto clip = AudioClip::Load(kSounds / music);
    EXPECT_GE(clip->length, 60.0f) << music;
    EXPECT_EQ(clip->samples % 22050, 0) << music;
  }
}

TEST(AudioClipTest, OggClipsKnowTheirLengthWithoutADevice) {
  // The test file is found from this source's own path. No AudioSystem::Init runs here, so the
  // format and the length have to come from the file without an open device.
  const auto clip = AudioClip::Load(fs::path(__FILE__).parent_path() / "data" / "tone.ogg");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->name, "tone");
  EXPECT_EQ(clip->frequency, 22050);
  EXPECT_EQ(clip->channels, 1);
  EXPECT_NEAR(clip->length, 0.75, 1e-3);
}

TEST(AudioClipTest, UnreadableFilesAreLoggedAndGiveNoClip) {
  Debug::SetEcho(false);
  Debug::ClearLog();
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty());
  std::string wav;
  {
    std::ifstream in(kSounds / "UI/点击1.wav", std::ios::binary);
    wav.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string ogg;
  {
    std::ifstream in(fs::path(__FILE__).parent_path() / "data" / "tone.ogg", std::ios::binary);
    ogg.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Each case fails at a different stage. The 30 bytes of cut.wav still carry the RIFF and WAVE
  // marks, so it is recognised and fails only on loading. cut.ogg stops partway, while head.ogg is
  // reported as having no audio pages.
  const struct {
    const char* file;
    std::string bytes;
    const char* why;
  } cases[] = {{"empty.wav", "", "not a WAV or Ogg"},
               {"text.wav", "hello, not a sound", "not a WAV or Ogg"},
               {"cut.wav", wav.substr(0, 30), "cannot load"},
               {"cut.ogg", ogg.substr(0, ogg.size() / 2), "truncated Ogg page"},
               {"head.ogg", ogg.substr(0, 58), "no audio pages"}};
  for (const auto& c : cases) {
    // The unnamed stream is destroyed at the end of this statement, so the file is written and
    // closed before Load opens it.
    std::ofstream(scratch.path / c.file, std::ios::binary) << c.bytes;
    Debug::ClearLog();
    EXPECT_FALSE(AudioClip::Load(scratch.path / c.file)) << c.file;
    EXPECT_TRUE(Logged(c.why)) << c.file;
  }
  EXPECT_FALSE(AudioClip::Load(scratch.path / "missing.wav"));
  EXPECT_TRUE(Logged("no such file"));
  EXPECT_FALSE(AudioClip::Load(scratch.path));  // a folder
  // Three samples over two channels make one and a half frames.
  EXPECT_FALSE(AudioClip::Create("bad", 22050, 2, {1, 2, 3}));  // half a stereo frame
  Debug::SetEcho(true);
}

// SDL's dummy driver stands in for a sound card, so the real backend runs in CI too.
TEST(AudioDeviceTest, RealBackendPlaysStopsAndPausesLikeTheSilentOne) {
  Debug::SetEcho(false);
  Debug::ClearLog();
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  // SDL chooses its driver while audio starts, so the variable has to be set before this call. The
  // message takes the last log line only if there is one, because back() on an empty list is
  // undefined.
  ASSERT_TRUE(AudioSystem::Init(false)) << (Debug::Lines().empty() ? "" : Debug::Lines().back());
  EXPECT_FALSE(AudioSystem::IsSilent());
  const auto music = AudioClip::Load(kSounds / "UI/平静1.ogg");
  const auto ogg = AudioClip::Load(fs::path(__FILE__).parent_path() / "data" / "tone.ogg");
  ASSERT_TRUE(music && ogg);
  // The song streams (it is never decoded whole); a second song meanwhile is decoded and played
  // on a channel, and the stream is free again once the first stops.
  const VoiceHandle loop = AudioSystem::PlayLooped(music, 0.5f);
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  // An argument of -1 asks for the volume without changing it; 0.5 has to arrive as half of SDL's
  // maximum.
  EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME / 2);
  const VoiceHandle second = AudioSystem::PlayLooped(music, 0.5f);
  // This counts busy channels and leaves out the music stream, so the one it finds is the second
  // song.
  EXPECT_EQ(Mix_Playing(-1), 1);
  AudioSystem::Stop(second);
  const VoiceHandle shot = AudioSystem::PlayOneShot(ogg);
  AudioSystem::SetPaused(true);
  EXPECT_EQ(Mix_PausedMusic(), 1);
  const VoiceHandle held = AudioSystem::PlayOneShot(ogg);
  // An update during the pause must not take a held voice for a finished one, whether it began
  // before the pause or during it.
  AudioSystem::Update(1.0 / 60);
  EXPECT_TRUE(AudioSystem::IsPlaying(loop));
  EXPECT_TRUE(AudioSystem::IsPlaying(shot));
  EXPECT_TRUE(AudioSystem::IsPlaying(held));
  AudioSystem::SetPaused(false);
  EXPECT_EQ(Mix_PausedMusic(), 0);
  AudioSystem::Stop(loop);
  EXPECT_FALSE(AudioSystem::IsPlaying(loop));
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  const VoiceHandle again = AudioSystem::PlayLooped(music, 1.0f);
  // The stream can be used again only if stopping the first loop really released it.
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  AudioSystem::Stop(again);
  // The five plays are loop, second, shot, held and again; both routes, stream and channel, enter
  // the same record.
  EXPECT_EQ(AudioSystem::Played().size(), 5u);
  EXPECT_FALSE(Logged("cannot decode"));
  EXPECT_FALSE(Logged("cannot play"));
  AudioSystem::Shutdown();
  ::unsetenv("SDL_AUDIODRIVER");
  Debug::SetEcho(true);
}

TEST(AudioDeviceTest, ADeviceThatWillNotOpenFallsBackToSilenceWithOneLine) {
  Debug::SetEcho(false);
  Debug::ClearLog();
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(AudioSystem::Init(false));
  ::unsetenv("SDL_AUDIODRIVER");
  EXPECT_TRUE(AudioSystem::IsSilent());
  // One line in all: the failure is reported, but not repeated for each thing that then stays
  // silent.
  ASSERT_EQ(Debug::Lines().size(), 1u);
  EXPECT_NE(Debug::Lines()[0].find("sound is off"), std::string::npos);
  const VoiceHandle v = AudioSystem::PlayOneShot(Clip("hit", 0.25));
  // The fallback still keeps time, so a voice of 0.25 s ends after a step of 0.25 s and game code
  // waiting for it goes on.
  AudioSystem::Update(0.25);
  EXPECT_FALSE(AudioSystem::IsPlaying(v));
  EXPECT_EQ(AudioSystem::Played().size(), 1u);
  AudioSystem::Shutdown();
  Debug::SetEcho(true);
}
}  // namespace

namespace {

// Flat-topped runs: three or more equal samples in a row on a channel, loud enough to be a peak.
int FlatRuns(const std::vector<float>& mix, int channels) {
  int runs = 0;
  for (int c = 0; c < channels; ++c) {
    int same = 1;
    // Samples are interleaved, so a channel is followed in steps of the channel count. The walk
    // starts at its second frame because each sample is compared with the one before.
    for (std::size_t i = std::size_t(channels + c); i < mix.size(); i += std::size_t(channels)) {
      // Exact equality is meant: cutting at a limit writes the same value again and again. The 0.5
      // floor keeps silence from counting as a flat top.
      same = mix[i] == mix[i - std::size_t(channels)] && std::fabs(mix[i]) > 0.5f ? same + 1 : 1;
      // Testing for exactly 3 counts a run once however long it is; five equal samples still add
      // one.
      if (same == 3) ++runs;
    }
  }
  return runs;
}

// Loud sources summed as the device sums them (float, no clipping), in device-sized blocks
// through the limiter: nothing reaches -1 dBFS, no peak is cut flat, and the gain comes back
// smoothly once the burst is over.
TEST(LimiterTest, KeepsALoudMixUnderTheCeilingWithoutFlatTops) {
  // Two seconds in all: the tones fill the first half second, the hits the second, and the quiet
  // tail runs from 1.0 s to the end.
  const int rate = 44100, loud = rate / 2, frames = rate * 2;
  std::vector<float> mix(std::size_t(frames) * 2, 0.0f);
  // Eight full-scale tones, then hits (sharp attacks) piling up, then a quiet tail.
  for (int f = 0; f < frames; ++f) {
    const float t = float(f) / float(rate);
    float l = 0, r = 0;
    if (f < loud)
      for (int v = 0; v < 8; ++v) {
        const float s = std::sin(6.2831853f * (110.0f + 55.0f * float(v)) * t);
        l += s;
        // Every other tone is inverted on the right, so the two channels peak at different moments
        // and a limiter that watched only one would miss some.
        r += v % 2 ? -s : s;
      }
    else if (f < 2 * loud)
      for (int h = 0; h < 6; ++h) {
        // The six hits start 70 ms apart, from 0.5 s to 0.85 s, and each begins at full strength
        // before dying away.
        const float since = t - 0.5f - 0.07f * float(h);
        if (since >= 0) l += 0.9f * std::exp(-since * 30) * std::sin(6.2831853f * 180 * since);
      }
    else
      l = 0.3f * std::sin(6.2831853f * 440 * t);
    if (f >= loud) r = l;
    mix[std::size_t(f) * 2] = l;
    mix[std::size_t(f) * 2 + 1] = r;
  }
  float before = 0;
  for (float s : mix) before = std::max(before, std::fabs(s));
  // Makes sure the input really is too loud; a mild mix would pass the checks below without any
  // limiting.
  ASSERT_GT(before, 3.0f);  // clipped many times over without the limiter
  // Process works in place, so the comparison at the end needs this copy of the input.
  const std::vector<float> dry = mix;
  Limiter limiter(rate);
  std::vector<float> gains;
  for (std::size_t at = 0; at < std::size_t(frames); at += 1024) {
    // 88200 frames are 86 full blocks and a last one of 136, so a short block is covered too.
    const std::size_t n = std::min<std::size_t>(1024, std::size_t(frames) - at);
    limiter.Process(mix.data() + at * 2, n, 2);
    gains.push_back(limiter.Gain());
  }
  float after = 0;
  for (float s : mix) after = std::max(after, std::fabs(s));
  EXPECT_LE(after, Limiter::kCeiling);
  EXPECT_GT(after, 0.8f);  // limited, not silenced
  EXPECT_EQ(FlatRuns(mix, 2), 0);
  // Back to unity within half a second of the last loud frame, rising all the way.
  const std::size_t quietBlock = std::size_t(3 * loud) / 1024 + 1;
  // The first block compared is number 66, about half a second into the tail. From there the gain
  // may only rise or hold; a dip would be heard as pumping.
  for (std::size_t b = quietBlock + 1; b < gains.size(); ++b) EXPECT_GE(gains[b], gains[b - 1]);
  EXPECT_GT(gains.back(), 0.999f);
  // The quiet tail comes out as it went in (to a part in a thousand), a look-ahead later.
  const std::size_t late = limiter.Latency();
  // Output frame f carries input frame f - late, so the copy is read that much earlier. The small
  // fixed tolerance matters near zero crossings, where a share of the sample would allow almost
  // nothing.
  for (std::size_t f = std::size_t(frames) - 200; f < std::size_t(frames); ++f)
    EXPECT_NEAR(mix[f * 2], dry[(f - late) * 2], 1e-3f * std::fabs(dry[(f - late) * 2]) + 1e-6f);
}

TEST(LimiterTest, AQuietMixPassesAsItIsAndBadSamplesAreSilence) {
  Limiter limiter(44100);
  const std::size_t late = limiter.Latency();
  // Three frames more than the delay leave room for the first two input frames to come out, at
  // frames late and late + 1.
  std::vector<float> quiet(2 * (late + 3), 0.0f);
  quiet[0] = 0.5f;
  quiet[1] = -0.4f;
  // A NaN or an infinity that got into the level measurement could spoil the gain for everything
  // after it. Both have to come out as 0 and leave the gain at 1.
  quiet[2] = std::numeric_limits<float>::quiet_NaN();
  quiet[3] = std::numeric_limits<float>::infinity();
  limiter.Process(quiet.data(), late + 3, 2);
  EXPECT_FLOAT_EQ(quiet[2 * late], 0.5f);
  EXPECT_FLOAT_EQ(quiet[2 * late + 1], -0.4f);
  EXPECT_EQ(quiet[2 * late + 2], 0.0f);
  EXPECT_EQ(quiet[2 * late + 3], 0.0f);
  EXPECT_FLOAT_EQ(limiter.Gain(), 1.0f);
}

// The silent backend's bookkeeping of the master bus: loud voices together are brought under
// full scale, the mute silences the bus without stopping anything.
TEST_F(AudioSystemTest, MasterBusBookkeepingLimitsAndMutes) {
  const auto hit = Clip("hit", 2.0);
  for (int i = 0; i < 12; ++i) AudioSystem::PlayOneShot(hit, 1.0f);
  AudioSystem::Update(1.0 / 60);
  // The clip is silent, so this bound comes from the volumes and not from samples: twelve voices
  // at 1.0 could reach 12 if all their peaks met.
  EXPECT_FLOAT_EQ(AudioSystem::MixBound(), 12.0f);
  EXPECT_LT(AudioSystem::OutputBound(), 1.0f);
  EXPECT_GT(AudioSystem::OutputBound(), 0.5f);
  AudioSystem::SetMuted(true);
  AudioSystem::Update(1.0 / 60);
  // Muting acts on the output alone. The voices stay alive, so the sound can come back where it
  // would have been.
  EXPECT_EQ(AudioSystem::OutputBound(), 0.0f);
  EXPECT_EQ(AudioSystem::VoiceCount(), 12);
  AudioSystem::SetMuted(false);
  AudioSystem::StopAll();
  AudioSystem::PlayOneShot(hit, 0.5f);
  AudioSystem::Update(1.0 / 60);
  // The full 0.5 is expected on the first update after the loud voices stop, so none of the
  // earlier reduction may linger in this figure.
  EXPECT_FLOAT_EQ(AudioSystem::OutputBound(), 0.5f);  // one quiet voice: no gain change
}

}  // namespace

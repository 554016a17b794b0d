/*
 * Checks the two emitters that answer a single request, one made by a call and one by a key press,
 * with a sound half a second later. While one request is pending, further ones are dropped, not
 * queued. Times are measured from a t0 taken just before the first accepted request.
 */
#include "frontend/key_sound.h"
#include "frontend/start_sound.h"
#include "sound_fixture.h"

namespace {

using StartSoundTest = SoundTest;

TEST_F(StartSoundTest, OneRequestPerSecondIsHonouredHalfASecondLater) {
  auto* sound = Speaker()->AddComponent<StartSound>();
  sound->audioClip = clip;
  Run(0.1);
  const double t0 = Time::timeAsDouble;
  sound->InitializeSound();
  RunTo(t0 + 0.2);
  sound->InitializeSound();  // waiting: ignored
  RunTo(t0 + 0.95);
  // The first sound comes at 0.5 and re-arming at 1.0, so 0.95 is too early, while the request at
  // 1.1 sounds at 1.6.
  sound->InitializeSound();  // re-arms only 0.5 s after the sound: still ignored
  RunTo(t0 + 1.1);
  sound->InitializeSound();
  RunTo(t0 + 2.5);
  ASSERT_EQ(plays.size(), 2u);
  // The tolerance is one 0.02 s physics step plus a little for rounding.
  EXPECT_NEAR(plays[0] - t0, 0.5, 0.021);
  EXPECT_NEAR(plays[1] - t0, 1.6, 0.021);
  EXPECT_EQ(AudioSystem::Played()[0].clip, "beep");
}

TEST_F(StartSoundTest, WithoutASourceNothingPlaysButTheEmitterStillRearms) {
  auto* sound = Make("Mute")->AddComponent<StartSound>();
  sound->audioClip = clip;
  Run(0.1);
  sound->InitializeSound();
  EXPECT_FALSE(sound->ifKeySound);
  // Long enough for both half-second waits, the one before the sound and the one before re-arming.
  Run(1.05);
  EXPECT_TRUE(plays.empty());
  EXPECT_TRUE(sound->ifKeySound);
}

using KeySoundTest = SoundTest;

TEST_F(KeySoundTest, AListedKeyGoingDownPlaysLaterAndRepeatsAreIgnoredMeanwhile) {
  auto* sound = Speaker()->AddComponent<KeySound>();
  sound->audioClip = clip;
  sound->keyList = std::vector<KeyCode>{KeyCode::J, KeyCode::K};
  Run(0.1);
  InputState::OnKey(KeyCode::X, true);  // not listed
  Run(0.6);
  EXPECT_TRUE(plays.empty());
  const double t0 = Time::timeAsDouble;
  InputState::OnKey(KeyCode::K, true);
  Run(0.3);
  InputState::OnKey(KeyCode::K, false);
  InputState::OnKey(KeyCode::J, true);  // while waiting: ignored
  Run(0.1);
  InputState::OnKey(KeyCode::J, false);
  RunTo(t0 + 1.2);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_NEAR(plays[0] - t0, 0.52, 0.021);  // the key went down with the first frame after t0
  InputState::OnKey(KeyCode::J, true);
  Run(1);
  EXPECT_EQ(plays.size(), 2u);
}

}  // namespace

#include "platform/render/render_quality.h"

#include <gtest/gtest.h>

#include "platform/stored_settings.h"
#include "scratch_folder.h"

namespace {

class RenderQualityTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  void SetUp() override {
    Debug::SetEcho(false);
    Debug::ClearLog();
    StoredSettings::Open(scratch.path / "settings.json");
    RenderQuality::ResetForTests();
    RenderQuality::EnableAutoDrop(true);
  }
  void TearDown() override {
    RenderQuality::ResetForTests();
    StoredSettings::Close();
    Debug::SetEcho(true);
  }
  // Frames `gapMs` apart for `seconds`, from `t`; returns the clock after them.
  static double Frames(double t, double gapMs, double seconds) {
    for (double end = t + seconds * 1000.0; t < end; t += gapMs) RenderQuality::OnFrameStart(t);
    return t;
  }
};

TEST_F(RenderQualityTest, LevelsReadFromTheSettingsAndDescribeTheirPipelines) {
  EXPECT_EQ(RenderQuality::Current(), RenderQuality::kHigh);  // nothing stored
  StoredSettings::SetInt("Quality", 7);
  EXPECT_EQ(RenderQuality::Current(), RenderQuality::kHigh);  // out of range reads as the default
  StoredSettings::SetString("Quality", "low");
  EXPECT_EQ(RenderQuality::Current(), RenderQuality::kHigh);  // the wrong type reads as missing
  const RenderQuality::Params high = RenderQuality::ParamsFor(RenderQuality::kHigh);
  const RenderQuality::Params medium = RenderQuality::ParamsFor(RenderQuality::kMedium);
  const RenderQuality::Params low = RenderQuality::ParamsFor(RenderQuality::kLow);
  EXPECT_EQ(high.renderScale, 1.0f);
  EXPECT_EQ(high.shadowMode, 2);
  EXPECT_TRUE(high.multisampling);
  EXPECT_EQ(medium.renderScale, 0.75f);
  EXPECT_EQ(medium.shadowMode, 1);
  EXPECT_FALSE(medium.multisampling);
  EXPECT_EQ(low.renderScale, 0.5f);
  EXPECT_EQ(low.shadowMode, 0);
  RenderQuality::Set(RenderQuality::kMedium, false);
  EXPECT_EQ(StoredSettings::GetInt("Quality", -1), 1);
  EXPECT_FALSE(RenderQuality::ChosenByPlayer());
  RenderQuality::Set(RenderQuality::kLow, true);
  EXPECT_EQ(RenderQuality::Current(), RenderQuality::kLow);
  EXPECT_TRUE(RenderQuality::ChosenByPlayer());
}

TEST_F(RenderQualityTest, SlowFramesForSeveralSecondsDropOneLevelOncePerLaunch) {
  double t = Frames(0, 16.7, 10);  // smooth: nothing happens
  EXPECT_EQ(RenderQuality::Current(), RenderQuality::kHigh);
  t = Frames(t, 30, RenderQuality::kSlowSeconds - 1.5);  // slow, but not for long enough
  t = Frames(t, 16.7, 2);
  EXPECT_EQ(RenderQuality::Current(), RenderQuality::kHigh);
  t = Frames(t, 30, RenderQuality::kSlowSeconds + 1.5);
  EXPECT_EQ(RenderQuality::Current(), RenderQuality::kMedium);
  EXPECT_TRUE(Logged("quality lowered to 中"));
  EXPECT_EQ(RenderQuality::Notice(), "画面较卡，画质已调为「中」");
  t = Frames(t, 30, 20);  // still slow: once per launch
  EXPECT_EQ(RenderQuality::Current(), RenderQuality::kMedium);
  EXPECT_EQ(RenderQuality::Notice(), "");  // the notice has gone by then
}

TEST_F(RenderQualityTest, NoDropForLongPausesAPlayersOwnChoiceOrFixedRuns) {
  // Long gaps (a load, a hidden tab) are not slowness.
  double t = 0;
  for (int i = 0; i < 60; ++i) RenderQuality::OnFrameStart(t += 400);
  EXPECT_EQ(RenderQuality::Current(), RenderQuality::kHigh);
  // The player's own level stays.
  RenderQuality::Set(RenderQuality::kMedium, true);
  t = Frames(t, 40, 10);
  EXPECT_EQ(RenderQuality::Current(), RenderQuality::kMedium);
  // Off: fixed runs and tests never change the picture.
  RenderQuality::ResetForTests();
  StoredSettings::DeleteKey("QualityChosen");
  Frames(t, 40, 10);
  EXPECT_EQ(RenderQuality::Current(), RenderQuality::kMedium);
  EXPECT_FALSE(Logged("quality lowered"));
}

}  // namespace

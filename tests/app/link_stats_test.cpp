// A client drawing 100 ms behind, replayed over snapshot arrivals: a stall shorter than the
// delay and the extrapolation together is drawn smoothly, a longer one makes the trunk jump by
// what it moved while held.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/link_stats.h"

namespace {

// Snapshots every 1/30 s (two ticks at 60) arriving 50 ms after their tick's time, one fighter
// walking at 3 m/s along x; those shown in [stallFrom, stallFrom + stall) all arrive at its end,
// as a lost TCP segment holds back what follows it. From `placedAt` on it stands 5 m further on
// (a respawn).
LinkStats Walk(double stallFrom, double stall, double placedAt = 1e9) {
  LinkStats s;
  for (int k = 0; k < 150; ++k) {
    Online::Snapshot snap;
    snap.id = static_cast<uint32_t>(k + 1);
    snap.tick = static_cast<uint32_t>(2 * k);
    snap.commandTick = snap.tick;
    const double shown = k / 30.0;
    Online::FighterSnapshot f;
    f.id = 3;
    f.trunk.position = Vector3(static_cast<float>(3 * shown + (shown >= placedAt ? 5 : 0)), 1, 0);
    snap.fighters.push_back(f);
    const bool held = shown >= stallFrom && shown < stallFrom + stall;
    s.SnapshotReceived(snap, held ? stallFrom + stall + 0.05 : shown + 0.05);
  }
  return s;
}

TEST(LinkStats, LateSnapshotsAndTheDrawnTrunk) {
  struct Case {
    double stall, placedAt;
    int dryMin, dryMax;
    double jumpMin, jumpMax;  // jumps: none expected when jumpMax is 0
  } cases[] = {
      {0, 1e9, 0, 0, 0, 0},
      {0, 3.0, 0, 0, 0, 0},          // put 5 m away: neither a step nor a jump
      {0.15, 1e9, 2, 6, 0.04, 0.06},  // extrapolated through: the jump is one frame's walk
      {0.3, 1e9, 11, 15, 0.30, 0.42},  // held 70 ms past the extrapolation's end, then 3 m/s caught up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("stall " + std::to_string(c.stall) + ", placed at " + std::to_string(c.placedAt));
    const LinkStats::Interpolation in = Walk(1.95, c.stall, c.placedAt).Interpolate(0.1, 0.1);
    EXPECT_GT(in.frames, 250);
    EXPECT_GE(in.dryFrames, c.dryMin);
    EXPECT_LE(in.dryFrames, c.dryMax);
    if (c.jumpMax == 0) {
      EXPECT_TRUE(in.jumps.empty());
    } else {
      ASSERT_EQ(in.jumps.size(), 1u);
      EXPECT_GE(in.jumps[0], c.jumpMin);
      EXPECT_LE(in.jumps[0], c.jumpMax);
    }
    for (double step : in.steps) EXPECT_LT(step, 0.06);  // 3 m/s at 60 frames a second, and no more
  }
}

TEST(LinkStats, ReportTellsGapsAndCommandLatency) {
  LinkStats s = Walk(1.95, 0.3);
  s.CommandSent(0, 5.0);  // tick 0 is "none yet" in a snapshot: not counted
  for (uint32_t tick = 1; tick <= 3; ++tick) s.CommandSent(tick, 5 + tick / 60.0);
  Online::Snapshot snap;
  snap.tick = 310;  // 33 ms behind its time: the fastest arrival, the room's clock from now
  snap.commandTick = 2;
  s.SnapshotReceived(snap, 5.2);
  s.PongReceived(0.004);
  nlohmann::json j;
  s.Write(j);
  EXPECT_EQ(j["inputToSnapshotMs"]["count"], 2);
  EXPECT_NEAR(j["inputToSnapshotMs"]["max"].get<double>(), 183.3, 0.1);
  // Drawn 100 ms behind that clock: tick 310 is on screen at 5.3 s, the first command left at 5.017 s.
  EXPECT_NEAR(j["inputToScreenMs"]["max"].get<double>(), 283.3, 0.1);
  EXPECT_NEAR(j["snapshotGapMs"]["p50"].get<double>(), 33.3, 0.1);
  EXPECT_NEAR(j["snapshotGapMs"]["max"].get<double>(), 300 + 16.7, 1);
  EXPECT_EQ(j["pingMs"]["p50"], 4.0);
  EXPECT_EQ(j["interpolation"]["delayMs"], 100.0);
}
}  // namespace

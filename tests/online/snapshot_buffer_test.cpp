// The drawn match between snapshots: interpolated around the drawn moment, extrapolated a short
// while when the next is late, then held; the figures of gaps and of the jump a late one makes.
#include <gtest/gtest.h>

#include "online/snapshot_buffer.h"

namespace {
using namespace Online;

Snapshot At(uint32_t tick, float x, float yawDegrees = 0, bool withSecond = false) {
  Snapshot s;
  s.tick = tick;
  FighterSnapshot f;
  f.id = 7;
  f.trunk.position = {x, 1, 0};
  f.trunk.rotation = glm::angleAxis(glm::radians(yawDegrees), Vector3(0, 1, 0));
  f.joints = {glm::angleAxis(glm::radians(yawDegrees * 2), Vector3(1, 0, 0))};
  s.fighters.push_back(f);
  s.props.push_back({3, Vector3(1), {{-x, 0, 0}, f.trunk.rotation}});
  if (withSecond) {
    f.id = 9;
    f.trunk.position = {0, 1, 5};
    s.fighters.push_back(f);
  }
  return s;
}

float Yaw(const Quaternion& q) { return glm::degrees(glm::angle(q)); }

TEST(SnapshotBuffer, InterpolatesBehindTheNewestThenExtrapolatesBrieflyThenHolds) {
  SnapshotBuffer b;
  MatchView v;
  EXPECT_FALSE(b.Sample(0, v));
  // Six ticks (0.1 s) apart, arriving on time: 1 m and 40 degrees in that time.
  b.Push(At(0, 0, 0), 0.0);
  b.Push(At(6, 1, 40), 0.1);
  struct Case {
    double now;
    float x, yaw;
  };
  for (const Case& c : {Case{0.10, 0.0f, 0}, Case{0.15, 0.5f, 20}, Case{0.2, 1.0f, 40},
                        Case{0.25, 1.5f, 40},   // 50 ms past the newest: on along the velocity
                        Case{0.5, 2.5f, 40},    // capped at 150 ms, then held
                        Case{3.0, 2.5f, 40}}) {
    ASSERT_TRUE(b.Sample(c.now, v));
    ASSERT_EQ(v.fighters.size(), 1u);
    EXPECT_NEAR(v.fighters[0].trunk.position.x, c.x, 1e-3f) << "at " << c.now;
    EXPECT_NEAR(Yaw(v.fighters[0].trunk.rotation), c.yaw, 0.1f) << "at " << c.now;
    if (c.now <= 0.2) {  // the props between the two as well
      ASSERT_EQ(v.props.size(), 1u);
      EXPECT_NEAR(v.props[0].pose.position.x, -c.x, 1e-3f) << "at " << c.now;
    }
  }
  ASSERT_TRUE(b.Sample(0.15, v));
  EXPECT_NEAR(glm::degrees(glm::angle(v.fighters[0].joints[0])), 40, 0.1f);  // joints slerped too
}

TEST(SnapshotBuffer, OldOrRepeatedTicksAreDroppedAndANewFighterAppearsWhereItIs) {
  SnapshotBuffer b;
  b.Push(At(0, 0), 0.0);
  b.Push(At(6, 1, 0, true), 0.1);
  b.Push(At(3, 9), 0.12);  // older than the newest: dropped
  b.Push(At(6, 9), 0.13);
  MatchView v;
  ASSERT_TRUE(b.Sample(0.15, v));
  ASSERT_EQ(v.fighters.size(), 2u);
  EXPECT_NEAR(v.fighters[0].trunk.position.x, 0.5f, 1e-3f);
  EXPECT_NEAR(v.fighters[1].trunk.position.z, 5, 1e-3f);  // only in the newer one: not slid in
  EXPECT_EQ(b.figures().gapsMs.size(), 1u);
}

TEST(SnapshotBuffer, ALateSnapshotsJumpIsMeasured) {
  SnapshotBuffer b;
  MatchView v;
  for (int i = 0; i <= 4; ++i) b.Push(At(i * 2, i * 0.1f), i / 30.0);
  // Frames at 60 Hz run well past the newest: extrapolated to its cap, then held.
  for (double t = 0.2; t < 0.44; t += 1.0 / 60) ASSERT_TRUE(b.Sample(t, v));
  const float held = v.fighters[0].trunk.position.x;
  // The next comes 300 ms late and says the fighter stood still: the trunk glides back, most of
  // the way within a few frames, instead of jumping there.
  b.Push(At(10, 0.4f), 0.433);
  ASSERT_TRUE(b.Sample(0.45, v));
  ASSERT_EQ(b.figures().jumps.size(), 1u);
  EXPECT_NEAR(b.figures().jumps[0], std::abs(held - v.fighters[0].trunk.position.x), 1e-4f);
  EXPECT_GT(b.figures().corrections[0], 0.15f);
  EXPECT_LT(b.figures().jumps[0], b.figures().corrections[0] * 0.3f);
  for (double t = 0.45; t < 0.8; t += 1.0 / 60) ASSERT_TRUE(b.Sample(t, v));
  EXPECT_NEAR(v.fighters[0].trunk.position.x, 0.4f, 0.01f);
  EXPECT_NEAR(b.figures().gapsMs.back(), 300, 1);
  EXPECT_NEAR(SnapshotBuffer::Percentile(b.figures().gapsMs, 0.5), 33.3f, 0.5f);
}

// The drawn delay follows how late snapshots come (against the clock that follows their mean): a
// steady link keeps the shortest, wandering arrivals draw later, and the delay gets there by a
// few per cent of playback speed, never in a jump.
TEST(SnapshotBuffer, TheDelayAdaptsToTheArrivalsSlowly) {
  struct Case {
    double jitter;
    double lo, hi;
  };
  for (const Case& c : {Case{0, 0.1, 0.1}, Case{0.15, 0.12, 0.2}, Case{0.5, 0.18, 0.3}}) {
    SnapshotBuffer b;
    MatchView v;
    // 30 Hz, each late by a repeatable pseudo-random part of the jitter, in order (as on TCP).
    std::vector<double> arrivals;
    uint32_t seed = 1;
    for (int i = 0; i < 30 * 20; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const double at = i / 30.0 + c.jitter * (seed >> 8) / double(1 << 24);
      arrivals.push_back(arrivals.empty() ? at : std::max(arrivals.back(), at));
    }
    double maxStep = 0, lastDelay = b.delay;
    size_t pushed = 0;
    for (int frame = 0; frame < 60 * 20; ++frame) {
      const double now = frame / 60.0;
      for (; pushed < arrivals.size() && arrivals[pushed] <= now; ++pushed)
        b.Push(At(static_cast<uint32_t>(pushed * 2), 0), now);
      if (!b.Sample(now, v)) continue;  // before the first
      maxStep = std::max(maxStep, std::abs(b.delay - lastDelay));
      lastDelay = b.delay;
    }
    EXPECT_GE(b.delay, c.lo - 1e-6) << "jitter " << c.jitter;
    EXPECT_LE(b.delay, c.hi + 1e-6) << "jitter " << c.jitter;
    EXPECT_LE(maxStep, 0.04 / 60 + 1e-9) << "jitter " << c.jitter;
  }
}

}  // namespace

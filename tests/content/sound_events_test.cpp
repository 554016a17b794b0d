// What a player hears, read from the run's `sound` events: every skill its own sound as it
// starts, and every knock-down, death and jump of a seeded brawl a sound from that fighter.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "content/content.h"
#include "platform/telemetry.h"
#include "support/headless_engine.h"

namespace {

std::vector<TelemetryEvent> Of(const char* type) {
  std::vector<TelemetryEvent> out;
  for (const TelemetryEvent& e : Telemetry::Events())
    if (e.type == type) out.push_back(e);
  return out;
}

// The first sound of that clip (any clip when empty) from that fighter within the window.
const TelemetryEvent* HeardAfter(const TelemetryEvent& cause, const std::string& clip, double from, double to) {
  for (const TelemetryEvent& e : Telemetry::Events())
    if (e.type == "sound" && e.subject == cause.subject && (clip.empty() || e.detail == clip) &&
        e.time >= cause.time + from - 1e-6 && e.time <= cause.time + to + 1e-6)
      return &e;
  return nullptr;
}

TEST(SoundEvents, EverySkillHasItsOwnSoundAtItsStart) {
  HeadlessEngine engine(1);
  engine.Quiet();
  Telemetry::Clear();
  Content::RegisterAll();
  ASSERT_TRUE(SceneManager::LoadSceneNow("SandboxSkills"));
  engine.RunSeconds(3);
  const auto skills = Of("skill");
  std::set<std::string> kinds, clips;
  for (const TelemetryEvent& s : skills) {
    SCOPED_TRACE(s.subject + " " + s.detail);
    const TelemetryEvent* heard = HeardAfter(s, "", 0, 0.1);
    ASSERT_TRUE(heard);
    kinds.insert(s.detail);
    clips.insert(heard->detail);
  }
  EXPECT_EQ(kinds.size(), 6u);
  EXPECT_EQ(clips.size(), 6u);  // one sound per skill, none shared
}

TEST(SoundEvents, KnockDownsDeathsAndJumpsOfABrawlAreHeard) {
  HeadlessEngine engine(2);
  engine.Quiet();
  Telemetry::Clear();
  Content::RegisterAll();
  ASSERT_TRUE(SceneManager::LoadSceneNow("ChallengeSingle1"));
  engine.RunSeconds(30);
  const auto downs = Of("knockDown");
  ASSERT_FALSE(downs.empty());
  for (const TelemetryEvent& d : downs) EXPECT_TRUE(HeardAfter(d, "倒地1", 0, 0.45)) << d.subject << " at " << d.time;
  for (const TelemetryEvent& d : Of("death")) EXPECT_TRUE(HeardAfter(d, "死亡1", 0, 0.1)) << d.subject << " at " << d.time;
  std::map<std::string, int> jumpSounds;
  for (const TelemetryEvent& e : Of("sound"))
    if (e.detail == "跳跃1") ++jumpSounds[e.subject];
  int jumps = 0;
  for (const char* f : {"Player1", "AI1", "AI2", "AI3"}) {
    jumps += int(Telemetry::Counter(f, "jumps"));
    EXPECT_EQ(jumpSounds[f], int(Telemetry::Counter(f, "jumps"))) << f;
  }
  EXPECT_GT(jumps, 0);
}

}  // namespace

/*
 * Keeps the stored picture quality and lowers it one step when frames stay slow. OnFrameStart adds
 * up the gaps between frame starts over windows of about a second, counts slow windows in a row,
 * and stores the lower level through Set. Its counters live in g and last for one launch.
 */
#include "platform/render/render_quality.h"

#include "platform/debug.h"
#include "platform/stored_settings.h"

namespace RenderQuality {
namespace {
constexpr const char* kKey = "Quality";
constexpr const char* kChosenKey = "QualityChosen";
constexpr double kNoticeMs = 4000.0;
constexpr double kIgnoredGapMs = 250.0;  // loads, hidden tabs and pauses are not slowness

struct Watch {
  bool enabled = false;
  bool dropped = false;  // at most once per launch
  double lastStart = -1;
  double secondStart = -1, secondSum = 0;
  int secondFrames = 0, slowSeconds = 0;
  double noticeUntil = -1;
  std::string notice;
};
Watch g;
}  // namespace

Level Current() {
  const int v = StoredSettings::GetInt(kKey, kHigh);
  return v == kMedium ? kMedium : v == kLow ? kLow : kHigh;
}

Params ParamsFor(Level level) {
  switch (level) {
    case kMedium: return {0.75f, 1, 1024, false};
    case kLow: return {0.5f, 0, 1024, false};
    default: return {};
  }
}

const char* Name(Level level) { return level == kMedium ? "中" : level == kLow ? "低" : "高"; }

void Set(Level level, bool byPlayer) {
  StoredSettings::SetInt(kKey, level);
  if (byPlayer) StoredSettings::SetInt(kChosenKey, 1);
}

bool ChosenByPlayer() { return StoredSettings::GetInt(kChosenKey, 0) == 1; }

void EnableAutoDrop(bool on) { g.enabled = on; }

void OnFrameStart(double nowMs) {
  const double gap = g.lastStart >= 0 ? nowMs - g.lastStart : -1;
  g.lastStart = nowMs;
  if (!g.enabled || g.dropped) return;
  // The first frame has no gap (-1). A long gap also ends the run of slow seconds, so seconds
  // before and after a load are not added together.
  if (gap < 0 || gap > kIgnoredGapMs) {
    g.secondStart = nowMs;  // start counting afresh
    g.secondSum = 0;
    g.secondFrames = 0;
    g.slowSeconds = 0;
    return;
  }
  g.secondSum += gap;
  ++g.secondFrames;
  if (nowMs - g.secondStart < 1000.0) return;
  // Frames of 25 ms fill the window with 40 gaps averaging 25, above 22: slow. One gap at least
  // was just added, so the divisor is not 0.
  const bool slow = g.secondSum / g.secondFrames > kSlowFrameMs;
  g.slowSeconds = slow ? g.slowSeconds + 1 : 0;
  g.secondStart = nowMs;
  g.secondSum = 0;
  g.secondFrames = 0;
  if (g.slowSeconds < kSlowSeconds) return;
  const Level now = Current();
  if (now == kLow || ChosenByPlayer()) {
    g.dropped = true;  // nothing to drop to, or the player's own choice
    return;
  }
  // A higher number is a lower quality, and kLow has returned above, so adding 1 stays inside the
  // enum.
  const Level lower = static_cast<Level>(now + 1);
  Set(lower, false);
  g.dropped = true;
  g.notice = std::string("画面较卡，画质已调为「") + Name(lower) + "」";
  g.noticeUntil = nowMs + kNoticeMs;
  Debug::Log(std::string("Quality: frames stayed slow; quality lowered to ") + Name(lower));
}

std::string Notice() { return g.lastStart < g.noticeUntil ? g.notice : std::string(); }

void ResetForTests() { g = Watch{}; }

}  // namespace RenderQuality

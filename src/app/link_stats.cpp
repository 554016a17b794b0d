#include "app/link_stats.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "online/snapshot_buffer.h"

namespace {
constexpr size_t kKept = 108000;  // an hour of snapshots at 30 Hz: a long session's figures are its first hour

nlohmann::json Spread(std::vector<double> v, int digits) {
  if (v.empty()) return {{"count", 0}};
  std::sort(v.begin(), v.end());
  const double scale = std::pow(10.0, digits);
  auto at = [&](double q) {
    const size_t i = static_cast<size_t>(std::max(0.0, std::ceil(q * static_cast<double>(v.size())) - 1));
    return std::round(v[std::min(i, v.size() - 1)] * scale) / scale;
  };
  return {{"count", v.size()}, {"p50", at(0.5)}, {"p99", at(0.99)}, {"max", at(1.0)}};
}

double DryFraction(const LinkStats::Interpolation& in) {
  return in.frames ? std::round(1e4 * in.dryFrames / in.frames) / 1e4 : 0.0;
}
}  // namespace

void LinkStats::CommandSent(uint32_t tick, double t) {
  if (tick == 0 || shown_.size() >= kKept) return;  // a snapshot's commandTick 0 also means "none yet"
  pending_.emplace_back(tick, t);
  if (pending_.size() > 3600) pending_.pop_front();  // a minute with no snapshot: keep the newest
}

void LinkStats::PongReceived(double roundTripSeconds) {
  if (pings_.size() < kKept) pings_.push_back(roundTripSeconds * 1e3);
}

void LinkStats::SnapshotReceived(const Online::Snapshot& s, double t) {
  while (!pending_.empty() && pending_.front().first <= s.commandTick) {
    shown_.push_back({pending_.front().second, t, s.tick});
    pending_.pop_front();
  }
  if (arrivals_.size() >= kKept) return;
  Arrival a{t, s.tick, s.level, {}};
  a.trunks.reserve(s.fighters.size());
  for (const Online::FighterSnapshot& f : s.fighters) a.trunks.emplace_back(f.id, f.trunk.position);
  if (!arrivals_.empty() && s.tick > arrivals_.back().tick) {
    const float reach = 0.5f * static_cast<float>(s.tick - arrivals_.back().tick);  // 30 m/s at 60 ticks
    for (const auto& [id, p] : a.trunks)
      for (const auto& [was, q] : arrivals_.back().trunks)
        if (was == id && Math::Distance(p, q) > reach) a.placed.push_back(id);
  }
  arrivals_.push_back(std::move(a));
}

// The room's ticks a second: 60, or a multiple of it for a room run faster than real time.
double LinkStats::TicksPerSecond() const {
  const double span = arrivals_.size() < 2 ? 0 : arrivals_.back().t - arrivals_.front().t;
  if (span <= 0) return 60;
  return 60 * std::max(1.0, std::round((arrivals_.back().tick - arrivals_.front().tick) / span / 60));
}

LinkStats::Interpolation LinkStats::Interpolate(double delay, double extrapolate) const {
  Interpolation r;
  if (arrivals_.size() < 2) return r;
  const Arrival& first = arrivals_.front();
  const double span = arrivals_.back().t - first.t;
  if (span <= 0) return r;
  const double rate = TicksPerSecond();
  size_t received = 0;
  double offset = 1e300;
  std::map<uint8_t, Vector3> prev, drawnAt;
  bool prevDry = false, havePrev = false;
  uint8_t prevLevel = 0;
  size_t prevLo = 0;  // the older snapshot the frame before drew from
  const int frameCount = static_cast<int>(span * 60);
  for (int k = 0; k <= frameCount; ++k) {
    const double t = first.t + k / 60.0;
    for (; received < arrivals_.size() && arrivals_[received].t <= t; ++received)
      offset = std::min(offset, arrivals_[received].t - arrivals_[received].tick / rate);
    const double drawn = (t - offset - delay) * rate;  // in the room's ticks
    if (drawn < first.tick) continue;
    ++r.frames;
    const size_t newest = received - 1;
    const bool dry = drawn > arrivals_[newest].tick;
    size_t hi = newest;
    if (!dry)
      while (hi > 0 && arrivals_[hi - 1].tick >= drawn) --hi;
    const size_t lo = hi > 0 ? hi - 1 : 0;  // the same as hi at the very start
    const Arrival& b = arrivals_[hi];
    const Arrival& a = arrivals_[lo];
    const double ticks = static_cast<double>(b.tick) - a.tick;
    double f = 1;
    if (ticks > 0) f = dry ? 1 + std::min(drawn - b.tick, extrapolate * rate) / ticks : (drawn - a.tick) / ticks;
    drawnAt.clear();
    for (const auto& [id, pb] : b.trunks) {
      Vector3 p = pb;
      for (const auto& [ida, pa] : a.trunks)
        if (ida == id) p = pa + (pb - pa) * static_cast<float>(f);
      drawnAt[id] = p;
    }
    if (dry) ++r.dryFrames;
    auto placed = [&](uint8_t id) {  // a respawn or a new level's start is no jump
      for (size_t i = prevLo + 1; i <= hi; ++i)
        if (std::find(arrivals_[i].placed.begin(), arrivals_[i].placed.end(), id) != arrivals_[i].placed.end())
          return true;
      return false;
    };
    if (havePrev && b.level == prevLevel)
      for (const auto& [id, p] : drawnAt)
        if (auto it = prev.find(id); it != prev.end() && !placed(id))
          (prevDry && !dry ? r.jumps : r.steps).push_back(Math::Distance(p, it->second));
    prevLo = lo;
    prev.swap(drawnAt);
    prevDry = dry;
    prevLevel = b.level;
    havePrev = true;
  }
  return r;
}

void LinkStats::Write(nlohmann::json& out) const {
  std::vector<double> gaps;
  for (size_t i = 1; i < arrivals_.size(); ++i) gaps.push_back((arrivals_[i].t - arrivals_[i - 1].t) * 1e3);
  const double delay = 0.1;
  const Interpolation in = Interpolate(delay);
  // A command is on screen when the drawn time reaches the first snapshot that had it (the room's
  // clock: the fastest arrival), and not before that snapshot is in.
  const double rate = TicksPerSecond();
  double offset = 1e300;
  for (const Arrival& a : arrivals_) offset = std::min(offset, a.t - a.tick / rate);
  std::vector<double> toSnapshot, toScreen;
  for (const Shown& s : shown_) {
    toSnapshot.push_back((s.arrived - s.sent) * 1e3);
    toScreen.push_back((std::max(s.arrived, offset + s.tick / rate + delay) - s.sent) * 1e3);
  }
  out = {{"snapshotGapMs", Spread(gaps, 1)},
         {"inputToSnapshotMs", Spread(toSnapshot, 1)},
         {"inputToScreenMs", Spread(toScreen, 1)},
         {"pingMs", Spread(pings_, 2)},
         {"interpolation",
          {{"delayMs", delay * 1e3},
           {"frames", in.frames},
           {"dryFrames", in.dryFrames},
           {"dryFraction", DryFraction(in)},
           {"jumpM", Spread(in.jumps, 3)},
           {"stepM", Spread(in.steps, 3)}}}};
  // The drawn client's own buffer, whose delay follows the link, replayed over the arrivals at
  // 60 frames a second (a room in real time only: its clock is the room's ticks).
  if (rate == 60 && arrivals_.size() >= 2) {
    Online::SnapshotBuffer buffer;
    Online::MatchView view;
    size_t next = 0;
    for (double t = arrivals_.front().t; t <= arrivals_.back().t; t += 1.0 / 60) {
      for (; next < arrivals_.size() && arrivals_[next].t <= t; ++next) {
        Online::Snapshot s;
        s.tick = arrivals_[next].tick;
        for (const auto& [id, p] : arrivals_[next].trunks) {
          s.fighters.emplace_back();
          s.fighters.back().id = id;
          s.fighters.back().trunk.position = p;
        }
        buffer.Push(s, arrivals_[next].t);
      }
      buffer.Sample(t, view);
    }
    const auto& fig = buffer.figures();
    const std::vector<double> delays(fig.delaysMs.begin(), fig.delaysMs.end());
    out["interpolation"]["adaptive"] = {
        {"delayMs", Spread(delays, 1)},
        {"dryFraction", fig.frames ? std::round(1e4 * fig.dryFrames / fig.frames) / 1e4 : 0.0}};
  }
  // The same client drawing further behind: what a longer buffer would buy on this link.
  for (const int ms : {150, 200, 300}) {
    const Interpolation longer = Interpolate(ms / 1e3);
    out["interpolation"]["longerDelays"][std::to_string(ms)] = {{"dryFraction", DryFraction(longer)},
                                                                {"jumpM", Spread(longer.jumps, 3)}};
  }
}

/*
 * Turns snapshots that arrive unevenly into smooth frames. Push files them by server time and
 * learns the clock offset, the lateness and from these a target delay; Sample eases towards that
 * delay, finds the snapshots around the drawn moment and blends them. The two also share a pair of
 * flags: Sample notes that it ran past the newest snapshot, the next accepted Push marks the wait
 * as ended, and the following Sample hides the jump with a fading correction. `arrival` and `now`
 * must come from the same clock.
 */
#include "online/snapshot_buffer.h"

#include <algorithm>
#include <cmath>

namespace Online {
namespace {
constexpr size_t kKept = 32;       // about a second at 30 Hz
constexpr size_t kKeptFigures = 20000;
constexpr size_t kLatenessKept = 300;  // ten seconds at 30 Hz
constexpr double kLatenessShare = 0.99;  // of the arrivals the delay waits for
constexpr double kDelayEase = 0.04;    // playback runs at most this much fast or slow

const FighterSnapshot* ById(const Snapshot& s, uint8_t id) {
  for (const FighterSnapshot& f : s.fighters)
    if (f.id == id) return &f;
  return nullptr;
}

FighterView View(const FighterSnapshot& f) {
  FighterView v;
  v.id = f.id;
  v.kind = f.kind;
  v.seat = f.seat;
  v.health = f.health;
  v.alive = f.alive;
  v.down = f.down;
  v.armed = f.armed;
  v.skillCooldown = f.skillCooldown;
  v.trunk = f.trunk;
  v.joints = f.joints;
  return v;
}

const PropSnapshot* PropById(const Snapshot& s, uint8_t id) {
  for (const PropSnapshot& p : s.props)
    if (p.id == id) return &p;
  return nullptr;
}

int8_t CrownId(const Snapshot& s) {
  return s.crown >= 0 && static_cast<size_t>(s.crown) < s.fighters.size() ? static_cast<int8_t>(s.fighters[s.crown].id) : -1;
}
}  // namespace

void SnapshotBuffer::Clear() {
  const double d = delay, x = maxExtrapolation, lo = minDelay, hi = maxDelay;
  const bool adapt = adaptDelay;
  *this = SnapshotBuffer();
  // The target starts at the delay in use, so playback keeps it until ten new snapshots have set
  // another.
  delay = target_ = d;
  maxExtrapolation = x;
  minDelay = lo;
  maxDelay = hi;
  adaptDelay = adapt;
}

void SnapshotBuffer::Push(const Snapshot& s, double arrival) {
  const double serverTime = s.tick * kTickSeconds;
  // Dropping equal ticks as well keeps the server times strictly rising, which the division by
  // their difference in Sample depends on.
  if (!kept_.empty() && serverTime <= kept_.back().serverTime) return;
  if (lastArrival_ >= 0 && figures_.gapsMs.size() < kKeptFigures)
    figures_.gapsMs.push_back(static_cast<float>((arrival - lastArrival_) * 1000));
  lastArrival_ = arrival;
  // The clock offset follows the earliest arrivals at once and drifts up slowly, so one late
  // snapshot does not move the drawn time but a slower link does in the end.
  const double o = arrival - serverTime;
  // With an offset of 5.00, an o of 4.95 is taken over at once, while 5.10 moves it to 5.002 and
  // counts as 0.098 late.
  if (!haveOffset_ || o < offset_) offset_ = o, haveOffset_ = true;
  else offset_ += (o - offset_) * 0.02;
  // Runs before the push below, while kept_.back() is still the previous snapshot.
  if (!kept_.empty()) interval_ += (serverTime - kept_.back().serverTime - interval_) * 0.1;
  lateness_.push_back(static_cast<float>(o - offset_));
  while (lateness_.size() > kLatenessKept) lateness_.pop_front();
  if (adaptDelay && lateness_.size() >= 10) {
    std::vector<float> late(lateness_.begin(), lateness_.end());
    // With the default limits, a p99 of 0.09 and an interval of 0.033 give 0.123; a p99 of 0.02
    // gives 0.053, which minDelay raises to 0.1.
    target_ = std::clamp(Percentile(std::move(late), kLatenessShare) + interval_, minDelay, maxDelay);
  }
  kept_.push_back({serverTime, s});
  while (kept_.size() > kKept) kept_.pop_front();
  if (wasLate_) lateEnded_ = true;
}

bool SnapshotBuffer::Sample(double now, MatchView& out) {
  if (kept_.empty()) return false;
  if (adaptDelay && lastSample_ >= 0) {
    // A 16 ms frame may move the delay by 0.64 ms. A long pause counts as 0.1 s, and a clock that
    // went back as 0.
    const double step = std::clamp(now - lastSample_, 0.0, 0.1) * kDelayEase;
    delay += std::clamp(target_ - delay, -step, step);
  }
  const double t = now - offset_ - delay;
  out = MatchView{};
  const Kept* a = &kept_.front();
  const Kept* b = a;
  // Leaves a on the last snapshot at or before t and b on the first after it: with 1.00, 1.03 and
  // 1.07 kept, t = 1.05 gives 1.03 and 1.07. Outside the kept range both point to the same end.
  for (size_t i = 0; i < kept_.size(); ++i) {
    if (kept_[i].serverTime <= t) a = &kept_[i];
    b = &kept_[i];
    if (kept_[i].serverTime > t) break;
  }
  out.tick = b->s.tick;
  out.commandTick = (t > kept_.back().serverTime ? kept_.back() : *a).s.commandTick;
  out.timer = b->s.timer;
  out.level = b->s.level;
  out.crownId = CrownId(b->s);
  const bool past = t > kept_.back().serverTime;
  wasLate_ = past;
  ++figures_.frames;
  figures_.dryFrames += past;
  if (figures_.delaysMs.size() < kKeptFigures) figures_.delaysMs.push_back(static_cast<float>(delay * 1000));
  if (a == b || past) {
    // Before the first or past the newest: the trunks go on along their last velocity a while.
    const Kept& last = kept_.back();
    const Kept* prev = kept_.size() >= 2 ? &kept_[kept_.size() - 2] : nullptr;
    const double ahead = past ? std::min(t - last.serverTime, maxExtrapolation) : 0;
    for (const FighterSnapshot& f : (past ? last : *a).s.fighters) {
      FighterView v = View(f);
      const FighterSnapshot* p = prev && past ? ById(prev->s, f.id) : nullptr;
      if (p && ahead > 0) {
        const float dt = static_cast<float>(last.serverTime - prev->serverTime);
        // A trunk that moved 0.1 m in the last 1/30 s and is drawn 0.05 s ahead goes on by 0.15 m.
        // Rotations, joints and props hold their newest values.
        if (dt > 0) v.trunk.position += (f.trunk.position - p->trunk.position) * (static_cast<float>(ahead) / dt);
      }
      out.fighters.push_back(std::move(v));
    }
    out.props = (past ? last : *a).s.props;
  } else {
    const float u = static_cast<float>((t - a->serverTime) / (b->serverTime - a->serverTime));
    // The newer list decides who is drawn: a fighter missing from it goes at once, and one new to
    // it appears at its newer pose without blending.
    for (const FighterSnapshot& fb : b->s.fighters) {
      FighterView v = View(fb);
      if (const FighterSnapshot* fa = ById(a->s, fb.id)) {
        v.trunk.position = Math::Lerp(fa->trunk.position, fb.trunk.position, u);
        v.trunk.rotation = Math::Slerp(fa->trunk.rotation, fb.trunk.rotation, u);
        for (size_t j = 0; j < v.joints.size() && j < fa->joints.size(); ++j)
          v.joints[j] = Math::Slerp(fa->joints[j], fb.joints[j], u);
        if (u < 0.5f) v.alive = fa->alive, v.down = fa->down;
      }
      out.fighters.push_back(std::move(v));
    }
    for (const PropSnapshot& pb : b->s.props) {
      PropSnapshot p = pb;
      if (const PropSnapshot* pa = PropById(a->s, pb.id)) {
        p.pose.position = Math::Lerp(pa->pose.position, pb.pose.position, u);
        p.pose.rotation = Math::Slerp(pa->pose.rotation, pb.pose.rotation, u);
      }
      out.props.push_back(p);
    }
  }
  // A late snapshot moved the truth away from what was drawn: the difference is drawn on and
  // fades (this frame already a step), so the trunk glides to where it is instead of jumping.
  const float fade = lastSample_ >= 0 && correctionSeconds > 0
                         ? static_cast<float>(std::exp(-std::max(0.0, now - lastSample_) / correctionSeconds))
                         : 0.0f;
  lastSample_ = now;
  float worstCorrection = 0;
  if (lateEnded_)
    for (const FighterView& v : out.fighters)
      for (const auto& [drawnId, drawn] : lastDrawn_) {
        if (drawnId != v.id) continue;
        const uint8_t id = drawnId;
        auto it = std::find_if(corrections_.begin(), corrections_.end(), [id](const auto& c) { return c.first == id; });
        if (it == corrections_.end()) it = corrections_.insert(corrections_.end(), {id, Vector3(0)});
        // Replaces an older correction instead of adding to it, because the drawn position already
        // contained that one.
        it->second = drawn - v.trunk.position;  // the fade below takes this frame's step of it
        worstCorrection = std::max(worstCorrection, Math::Distance(drawn, v.trunk.position));
      }
  // Drawn at 5.0 with the truth at 6.0, the correction is -1.0; a 16 ms frame with
  // correctionSeconds at 0.08 leaves 0.82 of it, so the trunk is drawn at 5.18.
  for (auto& [id, c] : corrections_) c *= fade;
  std::erase_if(corrections_, [](const auto& c) { return glm::dot(c.second, c.second) < 1e-8f; });
  for (FighterView& v : out.fighters)
    for (const auto& [id, c] : corrections_)
      if (id == v.id) v.trunk.position += c;
  if (lateEnded_ && figures_.corrections.size() < kKeptFigures) figures_.corrections.push_back(worstCorrection);
  if (lateEnded_) {
    float worst = 0;
    for (const FighterView& v : out.fighters)
      for (const auto& [id, p] : lastDrawn_)
        if (id == v.id) worst = std::max(worst, Math::Distance(p, v.trunk.position));
    if (figures_.jumps.size() < kKeptFigures) figures_.jumps.push_back(worst);
    lateEnded_ = false;
  }
  // Stored after the corrections are added, as the next late snapshot must be compared with what
  // was really shown.
  lastDrawn_.clear();
  for (const FighterView& v : out.fighters) lastDrawn_.emplace_back(v.id, v.trunk.position);
  return true;
}

// Nearest rank on a copy, so the caller's order survives the sort: 300 values at 0.99 give index
// 296. An empty list gives 0.
float SnapshotBuffer::Percentile(std::vector<float> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t i = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
  return values[i];
}

}  // namespace Online

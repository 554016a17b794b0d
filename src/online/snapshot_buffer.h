#pragma once
// The snapshots a client draws from: kept by their server time, sampled a little behind the
// newest so that two always lie around the drawn moment (interpolated), and when they are late
// the trunks go on along their last velocity for a short while, then hold.
#include <cstdint>
#include <deque>
#include <vector>

#include "online/snapshot.h"

namespace Online {

struct FighterView {
  uint8_t id = 0, kind = 0, seat = 0xff, health = 0;
  bool alive = true, down = false, armed = false;
  float skillCooldown = 0;
  BodyPose trunk;
  std::vector<Quaternion> joints;
};

struct MatchView {
  uint32_t tick = 0;       // the newer snapshot's
  uint32_t commandTick = 0;  // the seat's newest command in what is drawn (the older snapshot's)
  float timer = 0;
  uint8_t level = 0;
  int8_t crownId = -1;     // the crown's fighter id, -1 none
  std::vector<FighterView> fighters;
  std::vector<PropSnapshot> props;
};

class SnapshotBuffer {
 public:
  static constexpr double kTickSeconds = 1.0 / 60;
  double delay = 0.1;             // drawn this far behind the newest snapshot (adapts, see below)
  // The delay follows the link: the p99 of how late the recent snapshots came (against the
  // earliest-arrival clock) plus one snapshot interval, within these, eased in so that playback
  // runs a few per cent fast or slow instead of jumping.
  bool adaptDelay = true;
  double minDelay = 0.1, maxDelay = 0.3;
  double maxExtrapolation = 0.15; // trunks go on this long past the newest, then hold
  double correctionSeconds = 0.08; // a late snapshot's correction fades in over about this

  void Clear();
  // A snapshot read at `arrival` (seconds, the client's clock). Older or repeated ticks are dropped.
  void Push(const Snapshot& s, double arrival);
  // The match as drawn at `now`; false before any snapshot.
  bool Sample(double now, MatchView& out);
  bool Empty() const { return kept_.empty(); }

  double TargetDelay() const { return target_; }
  // Figures: the gaps between arrivals; when a late snapshot ends an extrapolation or a hold, how
  // far the truth lay from the drawn trunks (corrections) and how far they moved in that frame
  // (jumps: the correction is eased in), in milliseconds and metres.
  struct Figures {
    std::vector<float> gapsMs;
    std::vector<float> jumps;
    std::vector<float> corrections;
    std::vector<float> delaysMs;  // the drawn delay, each frame
    long long frames = 0, dryFrames = 0;  // dry: drawn past the newest snapshot
  };
  const Figures& figures() const { return figures_; }
  static float Percentile(std::vector<float> values, double p);

 private:
  struct Kept {
    double serverTime = 0;
    Snapshot s;
  };
  std::deque<Kept> kept_;
  double offset_ = 0;  // client time minus server time, for the earliest arrivals
  bool haveOffset_ = false;
  double lastArrival_ = -1;
  bool wasLate_ = false, lateEnded_ = false;
  std::vector<std::pair<uint8_t, Vector3>> lastDrawn_;
  std::vector<std::pair<uint8_t, Vector3>> corrections_;  // drawn minus true, fading
  double lastSample_ = -1;
  std::deque<float> lateness_;  // seconds after the earliest-arrival clock, recent snapshots
  double interval_ = 1.0 / 30;  // between snapshots, server time
  double target_ = 0.1;
  Figures figures_;
};

}  // namespace Online

#pragma once
// What a client can tell about its link from what it receives: the gaps between snapshots, how
// long a command takes to show in one, the ping, and what a client drawing its fighters some
// time behind the newest snapshot would see (how often its buffer runs dry, how far a trunk jumps
// when a late snapshot lands).
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "online/snapshot.h"

class LinkStats {
 public:
  // Times are the client's seconds (any origin, one clock).
  void CommandSent(uint32_t tick, double t);  // the first time a tick's command leaves
  void SnapshotReceived(const Online::Snapshot& s, double t);
  void PongReceived(double roundTripSeconds);

  // A client drawing `delay` behind the newest snapshot at 60 frames a second, replayed over the
  // arrivals: the room's clock is the fastest arrival so far (arrival minus tick time), trunks are
  // interpolated between the two snapshots around the drawn time, extrapolated along their last
  // motion for up to `extrapolate` when the buffer runs dry, then held.
  struct Interpolation {
    int frames = 0, dryFrames = 0;
    std::vector<double> jumps;  // a trunk's move in the first frame after a dry one, metres
    std::vector<double> steps;  // a trunk's move in every other frame, metres
  };
  Interpolation Interpolate(double delay, double extrapolate = 0.1) const;

  // The "link" part of a --join report.
  void Write(nlohmann::json& out) const;

 private:
  struct Arrival {
    double t = 0;
    uint32_t tick = 0;
    uint8_t level = 0;
    std::vector<std::pair<uint8_t, Vector3>> trunks;  // by fighter id
    std::vector<uint8_t> placed;  // fighters put somewhere anew since the arrival before (faster than 30 m/s)
  };
  std::vector<Arrival> arrivals_;
  struct Shown {
    double sent, arrived;
    uint32_t tick;  // of the first snapshot that had the command
  };
  double TicksPerSecond() const;
  std::deque<std::pair<uint32_t, double>> pending_;  // commands not yet seen applied: tick, sent
  std::vector<Shown> shown_;
  std::vector<double> pings_;
};

#pragma once
// The master bus limiter. It looks ahead: the signal is delayed by a couple of milliseconds
// while the gain for a peak is already being lowered, gently, so the peak leaves at the
// ceiling instead of being cut flat there; afterwards the gain comes back smoothly. A quiet mix
// passes unchanged, only delayed.
#include <cstddef>
#include <utility>
#include <vector>

class Limiter {
 public:
  // Output peaks stay at or below this (-1 dBFS), leaving room for the converters.
  static constexpr float kCeiling = 0.8912509f;

  explicit Limiter(int sampleRate = 44100, float releaseSeconds = 0.2f, float lookAheadSeconds = 0.002f);

  // In place, interleaved frames of `channels` samples, each coming out Latency()
  // frames later. Non-finite samples become silence.
  void Process(float* samples, std::size_t frames, int channels);
  // One block's peak, for bookkeeping without samples: the gain the block would get.
  float GainForPeak(float peak);

  std::size_t Latency() const { return delay_; }
  float Gain() const { return gain_; }
  void Reset();

 private:
  void Resize(int channels);

  std::size_t delay_;  // look-ahead, frames
  float release_;      // per-frame approach towards unity
  int channels_ = 0;
  std::vector<float> line_;   // delayed frames, a ring of delay_ frames
  // The window's wanted gains (what brings a frame to the ceiling) that a later frame does not
  // undercut, as (frame, gain) rising from the front: the least is at hand without a scan of the
  // window for every sample, which was most of a phone's audio time.
  std::vector<std::pair<std::size_t, float>> rising_;  // a ring of delay_ + 1
  std::size_t risingFront_ = 0, risingCount_ = 0;
  std::vector<float> held_;    // the released envelope of the window's least wanted gain, a ring too
  std::size_t at_ = 0;         // frames seen
  double heldSum_ = 0;         // sum of held_, for the smoothing average
  float envelope_ = 1;
  float gain_ = 1;
};

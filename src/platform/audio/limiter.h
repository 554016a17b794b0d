#pragma once
// The master bus limiter: a peak limiter with instant attack and a smooth release, so the sum of
// many loud voices never reaches full scale while a quiet mix passes untouched.
#include <cstddef>

class Limiter {
 public:
  // Output peaks stay at or below this (about -1 dBFS), leaving room for the converters.
  static constexpr float kCeiling = 0.89f;

  explicit Limiter(int sampleRate = 44100, float releaseSeconds = 0.25f);

  // In place, interleaved frames of `channels` samples. Non-finite samples become silence.
  void Process(float* samples, std::size_t frames, int channels);
  // One block's peak, for bookkeeping without samples: the gain the block would get.
  float GainForPeak(float peak);

  float Gain() const { return gain_; }
  void Reset() { gain_ = 1; }

 private:
  float release_;  // per-frame approach towards unity
  float gain_ = 1;
};

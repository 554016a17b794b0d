#include "platform/audio/limiter.h"

#include <algorithm>
#include <cmath>

// How it keeps its promise: the gain applied to a frame as it leaves is the average of the
// released envelope over the last delay + 1 frames, and each of those envelope values is at
// most the least wanted gain of a window of delay + 1 frames that holds the leaving frame. So
// the leaving frame's gain is never above its own wanted gain: it comes out at the ceiling at
// most, approached along a smooth ramp rather than clipped.

Limiter::Limiter(int sampleRate, float releaseSeconds, float lookAheadSeconds) {
  const float rate = float(std::max(sampleRate, 1));
  delay_ = std::size_t(std::max(1.0f, std::round(rate * std::max(lookAheadSeconds, 0.0f))));
  const float frames = std::max(1.0f, rate * std::max(releaseSeconds, 0.001f));
  release_ = 1.0f - std::exp(-1.0f / frames);
  Reset();
}

void Limiter::Reset() {
  line_.assign(delay_ * std::size_t(std::max(channels_, 1)), 0.0f);
  rising_.assign(delay_ + 1, {0, 1.0f});
  risingFront_ = risingCount_ = 0;
  held_.assign(delay_ + 1, 1.0f);
  heldSum_ = double(delay_ + 1);
  at_ = 0;
  envelope_ = 1;
  gain_ = 1;
}

void Limiter::Resize(int channels) {
  channels_ = channels;
  Reset();
}

void Limiter::Process(float* samples, std::size_t frames, int channels) {
  if (!samples || channels <= 0) return;
  if (channels != channels_) Resize(channels);
  const std::size_t window = delay_ + 1;
  const std::size_t ch = std::size_t(channels);
  for (std::size_t f = 0; f < frames; ++f) {
    float* frame = samples + f * ch;
    float peak = 0;
    for (std::size_t c = 0; c < ch; ++c) {
      if (!std::isfinite(frame[c])) frame[c] = 0;
      peak = std::max(peak, std::fabs(frame[c]));
    }
    const float wanted = peak > kCeiling ? kCeiling / peak : 1.0f;
    // The least wanted gain over the window (frames before the first want 1), then released
    // slowly upwards.
    if (risingCount_ > 0 && rising_[risingFront_].first + window <= at_) {  // left the window
      risingFront_ = (risingFront_ + 1) % window;
      --risingCount_;
    }
    while (risingCount_ > 0 && rising_[(risingFront_ + risingCount_ - 1) % window].second >= wanted) --risingCount_;
    rising_[(risingFront_ + risingCount_) % window] = {at_, wanted};
    ++risingCount_;
    const float least = rising_[risingFront_].second;
    envelope_ = std::min(least, envelope_ + (1.0f - envelope_) * release_);
    float& slot = held_[at_ % window];
    heldSum_ += double(envelope_) - double(slot);
    slot = envelope_;
    // Recomputed now and then, so rounding in the running sum cannot creep.
    if (at_ % (window * 256) == 0) {
      heldSum_ = 0;
      for (float h : held_) heldSum_ += double(h);
    }
    gain_ = float(std::min(1.0, heldSum_ / double(window)));
    // Out goes the frame delay_ frames back; in its place the new one waits.
    float* late = line_.data() + (at_ % delay_) * ch;
    for (std::size_t c = 0; c < ch; ++c) {
      const float out = late[c] * gain_;
      late[c] = frame[c];
      frame[c] = std::clamp(out, -kCeiling, kCeiling);  // only rounding could reach it
    }
    ++at_;
  }
}

float Limiter::GainForPeak(float peak) {
  if (!std::isfinite(peak) || peak < 0) peak = 0;
  const float wanted = peak > kCeiling ? kCeiling / peak : 1.0f;
  // No release here: a quiet peak puts the gain back to 1 in one call.
  gain_ = std::min(wanted, 1.0f);
  return gain_;
}

/*
 * Applies one gain to all channels of a frame, so the balance between them holds while peaks are
 * brought down to kCeiling. The gain lives in gain_ and carries over from block to block;
 * GainForPeak overwrites that same state.
 */
#include "platform/audio/limiter.h"

#include <algorithm>
#include <cmath>

Limiter::Limiter(int sampleRate, float releaseSeconds) {
  const float frames = std::max(1.0f, float(std::max(sampleRate, 1)) * std::max(releaseSeconds, 0.001f));
  // With the defaults, 44100 * 0.25 is 11025 frames and release_ is about 0.00009: over that many
  // quiet frames the gap to unity shrinks to about 37%.
  release_ = 1.0f - std::exp(-1.0f / frames);
}

void Limiter::Process(float* samples, std::size_t frames, int channels) {
  if (!samples || channels <= 0) return;
  for (std::size_t f = 0; f < frames; ++f) {
    float* frame = samples + f * std::size_t(channels);
    float peak = 0;
    for (int c = 0; c < channels; ++c) {
      if (!std::isfinite(frame[c])) frame[c] = 0;
      peak = std::max(peak, std::fabs(frame[c]));
    }
    // Attack at once (this very frame is already brought under the ceiling), release slowly so
    // the gain does not flutter with the waveform.
    const float wanted = peak > kCeiling ? kCeiling / peak : 1.0f;
    gain_ = wanted < gain_ ? wanted : gain_ + (1.0f - gain_) * release_;
    // The release step may climb past what this frame allows, so it is capped here.
    if (gain_ > wanted) gain_ = wanted;
    for (int c = 0; c < channels; ++c) frame[c] = std::clamp(frame[c] * gain_, -kCeiling, kCeiling);
  }
}

float Limiter::GainForPeak(float peak) {
  if (!std::isfinite(peak) || peak < 0) peak = 0;
  const float wanted = peak > kCeiling ? kCeiling / peak : 1.0f;
  // No release here: a quiet peak puts the gain back to 1 in one call.
  gain_ = std::min(wanted, 1.0f);
  return gain_;
}

#pragma once
// The few building blocks the sound synthesiser needs: a sample buffer, noise, envelopes,
// filters, and the finishing steps that keep every file free of clicks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace synth {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTau = 2 * kPi;

using Buffer = std::vector<float>;

inline Buffer Make(double seconds) { return Buffer(std::size_t(seconds * kRate + 0.5), 0.0f); }
inline double TimeOf(std::size_t i) { return double(i) / kRate; }
inline double MidiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Deterministic white noise, so a rerun writes the same files.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  double Next() {  // uniform in [-1, 1)
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return double(state_) / 2147483648.0 - 1.0;
  }
  double Unit() { return 0.5 * (Next() + 1.0); }  // [0, 1)

 private:
  std::uint32_t state_;
};

// Raised-cosine attack into an exponential decay: no corner at the start, no click.
inline double Strike(double t, double attack, double decay) {
  if (t < 0) return 0;
  if (t < attack) return 0.5 - 0.5 * std::cos(kPi * t / attack);
  return std::exp(-(t - attack) / decay);
}

// 0 → 1 → 0 with smooth ramps; for sustained notes.
inline double Gate(double t, double length, double attack, double release) {
  if (t < 0 || t > length) return 0;
  double g = 1;
  if (t < attack) g = 0.5 - 0.5 * std::cos(kPi * t / attack);
  const double left = length - t;
  if (left < release) g *= 0.5 - 0.5 * std::cos(kPi * left / release);
  return g;
}

// RBJ biquad; coefficients may be changed per sample for sweeps.
class Biquad {
 public:
  void Lowpass(double f, double q) { Set(f, q, 0); }
  void Highpass(double f, double q) { Set(f, q, 1); }
  void Bandpass(double f, double q) { Set(f, q, 2); }
  double Run(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  void Set(double f, double q, int kind) {
    f = std::clamp(f, 10.0, kRate * 0.45);
    const double w = kTau * f / kRate;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    double b0, b1, b2;
    if (kind == 0) {
      b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
    } else if (kind == 1) {
      b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
    } else {
      b0 = alpha, b1 = 0, b2 = -alpha;
    }
    const double a0 = 1 + alpha;
    b0_ = b0 / a0, b1_ = b1 / a0, b2_ = b2 / a0;
    a1_ = -2 * c / a0, a2_ = (1 - alpha) / a0;
  }
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Adds src into dst at a time offset; with wrap the tail continues at the start, which is
// what makes a music loop seamless.
inline void Mix(Buffer& dst, const Buffer& src, double at, double gain = 1.0, bool wrap = false) {
  const long long n = (long long)dst.size();
  const long long start = (long long)std::llround(at * kRate);
  for (std::size_t i = 0; i < src.size(); ++i) {
    long long j = start + (long long)i;
    if (wrap) {
      j = ((j % n) + n) % n;
    } else if (j < 0 || j >= n) {
      continue;
    }
    dst[std::size_t(j)] += float(src[i] * gain);
  }
}

inline double Peak(const Buffer& b) {
  double p = 0;
  for (float s : b) p = std::max(p, double(std::fabs(s)));
  return p;
}

inline void Normalize(Buffer& b, double peakDb) {
  const double p = Peak(b);
  if (p <= 0) return;
  const double g = std::pow(10.0, peakDb / 20.0) / p;
  for (float& s : b) s = float(s * g);
}

// One-shot finishing: remove DC, ramp both ends to exact silence, set the level.
inline void Finish(Buffer& b, double peakDb, double fadeIn = 0.002, double fadeOut = 0.03) {
  double prevX = 0, prevY = 0;
  const double r = std::exp(-kTau * 20.0 / kRate);  // 20 Hz DC blocker
  for (float& s : b) {
    const double y = s - prevX + r * prevY;
    prevX = s;
    prevY = y;
    s = float(y);
  }
  const std::size_t in = std::size_t(fadeIn * kRate), out = std::size_t(fadeOut * kRate);
  for (std::size_t i = 0; i < in && i < b.size(); ++i) b[i] *= float(0.5 - 0.5 * std::cos(kPi * double(i) / double(in)));
  for (std::size_t i = 0; i < out && i < b.size(); ++i)
    b[b.size() - 1 - i] *= float(0.5 - 0.5 * std::cos(kPi * double(i) / double(out)));
  if (!b.empty()) b.back() = 0;
  Normalize(b, peakDb);
}

// Soft saturation that keeps small signals linear.
inline void Saturate(Buffer& b, double drive) {
  for (float& s : b) s = float(std::tanh(drive * s) / std::tanh(drive));
}

// Circular feedback echo for loops: iterating to the periodic steady state keeps the seam clean.
inline void LoopEcho(Buffer& b, double delaySeconds, double feedback, double wet) {
  const std::size_t n = b.size(), d = std::size_t(delaySeconds * kRate);
  if (n == 0 || d == 0) return;
  const Buffer dry = b;
  Buffer echo(n, 0.0f);
  for (int pass = 0; pass < 12; ++pass) {
    Buffer next(n);
    for (std::size_t i = 0; i < n; ++i) next[i] = float(dry[(i + n - d % n) % n] + feedback * echo[(i + n - d % n) % n]);
    echo.swap(next);
  }
  for (std::size_t i = 0; i < n; ++i) b[i] = float(dry[i] + wet * echo[i]);
}

bool WriteWav(const std::string& path, const Buffer& b);

}  // namespace synth

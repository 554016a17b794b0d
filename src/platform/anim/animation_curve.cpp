/*
 * Builds float curves from keys and reads them at a time. Every constructor and factory goes
 * through AddKey, which keeps the keys sorted with one key per time. Evaluate relies on that order
 * for its binary search and on distinct times for a segment length above zero.
 */
#include "platform/anim/animation_curve.h"

#include <algorithm>
#include <cmath>

#include "platform/debug.h"

AnimationCurve::AnimationCurve(std::vector<Keyframe> keyframes) {
  for (const Keyframe& k : keyframes) AddKey(k);
}

float AnimationCurve::Evaluate(float t) const {
  if (keys.empty()) return 0.0f;
  // Written so that a NaN time reads the first value.
  if (!(t > keys.front().time)) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // The two returns above leave t strictly between the first and last key, so next is never begin
  // or end and both neighbours exist.
  const auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                     [](float time, const Keyframe& k) { return time < k.time; });
  const Keyframe& a = *(next - 1);
  const Keyframe& b = *next;
  if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
  const float dt = b.time - a.time;
  // Linear(0, 0, 2, 4) read at 0.5 has slope 2 and s = 0.25; the terms add up to 0.5625 + 0.625 -
  // 0.1875 = 1. Tangents are per unit of time, hence the factor dt.
  const float s = (t - a.time) / dt;
  const float s2 = s * s, s3 = s2 * s;
  const float h00 = 2 * s3 - 3 * s2 + 1;
  const float h10 = s3 - 2 * s2 + s;
  const float h01 = -2 * s3 + 3 * s2;
  const float h11 = s3 - s2;
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

int AnimationCurve::AddKey(const Keyframe& key) {
  // A NaN time would break the sort order and an infinite one the segment length. Infinite values
  // pass.
  if (!std::isfinite(key.time) || std::isnan(key.value)) {
    Debug::Log("AnimationCurve::AddKey: key time and value must be numbers; key ignored");
    return -1;
  }
  auto at = std::lower_bound(keys.begin(), keys.end(), key.time,
                             [](const Keyframe& k, float time) { return k.time < time; });
  if (at != keys.end() && at->time == key.time) {
    *at = key;
  } else {
    at = keys.insert(at, key);
  }
  return static_cast<int>(at - keys.begin());
}

int AnimationCurve::AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0.0f, 0.0f}); }

AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
  // Avoids dividing by zero; the start value wins.
  if (timeStart == timeEnd) return AnimationCurve({Keyframe{timeStart, valueStart, 0.0f, 0.0f}});
  const float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
  return AnimationCurve({Keyframe{timeStart, valueStart, 0.0f, slope}, Keyframe{timeEnd, valueEnd, slope, 0.0f}});
}

AnimationCurve AnimationCurve::EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd) {
  if (timeStart == timeEnd) return AnimationCurve({Keyframe{timeStart, valueStart, 0.0f, 0.0f}});
  return AnimationCurve({Keyframe{timeStart, valueStart, 0.0f, 0.0f}, Keyframe{timeEnd, valueEnd, 0.0f, 0.0f}});
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
  return AnimationCurve({Keyframe{timeStart, value, 0.0f, 0.0f}, Keyframe{timeEnd, value, 0.0f, 0.0f}});
}

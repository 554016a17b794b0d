#pragma once
#include <vector>

// One key of a curve. Tangents are slopes (value per unit of time); an infinite tangent makes the
// segment it bounds hold the left key's value (a step).
struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  float inTangent = 0.0f;
  float outTangent = 0.0f;
};

// A designer-drawn float curve: cubic Hermite between keys, flat outside them.
class AnimationCurve {
 public:
  // Kept in time order; code that edits it directly must keep that order.
  std::vector<Keyframe> keys;

  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keyframes);

  // 0 without keys, the only key's value with one, the first or last value outside the keys.
  float Evaluate(float t) const;

  // Inserts in time order; a key at the time of an existing one replaces it. Returns its index.
  int AddKey(const Keyframe& key);
  int AddKey(float time, float value);

  static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
  static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);
  static AnimationCurve Constant(float timeStart, float timeEnd, float value);
};

#pragma once
// A named, timed set of local-pose tracks for the children of one object ("upperArmL/forearmL",
// "" for the object itself). Clips are built in code by content and shared between prefabs.
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animation_curve.h"
#include "platform/math.h"

class Transform;

struct RotationKey {
  float time = 0;
  Quaternion value{1, 0, 0, 0};
};

struct PositionKey {
  float time = 0;
  Vector3 value{0};
};

// The keys of one child. Rotation keys are slerped (shortest way); position comes either from the
// three curves (when any of them has keys; an axis without keys keeps the child's own value) or
// from linearly interpolated vector keys. Keys are kept in time order.
struct AnimationTrack {
  std::string path;
  std::vector<RotationKey> rotation;
  std::vector<PositionKey> position;
  AnimationCurve positionX, positionY, positionZ;

  bool HasRotation() const { return !rotation.empty(); }
  bool HasPositionCurves() const;
  bool HasPosition() const { return !position.empty() || HasPositionCurves(); }
  Quaternion SampleRotation(float t) const;
  Vector3 SamplePosition(float t, const Vector3& current) const;
};

class AnimationClip {
 public:
  AnimationClip() = default;
  AnimationClip(std::string name, float length, bool loop = false);

  std::string name;
  float length = 1;  // seconds
  bool loop = false;
  std::vector<AnimationTrack> tracks;

  // Finds the track of a path, or appends an empty one.
  AnimationTrack& Track(std::string_view path);
  const AnimationTrack* FindTrack(std::string_view path) const;

  // A key at the time of an existing one replaces it. Non-finite input is logged and dropped.
  AnimationClip& AddRotationKey(std::string_view path, float time, const Quaternion& rotation);
  AnimationClip& AddEulerKey(std::string_view path, float time, const Vector3& degrees);
  AnimationClip& AddPositionKey(std::string_view path, float time, const Vector3& position);
  AnimationClip& SetPositionCurves(std::string_view path, AnimationCurve x, AnimationCurve y, AnimationCurve z);

  // Clip-local time for a play time: wrapped for looping clips, clamped to [0, length] otherwise.
  float ClipTime(float t) const;

  // Writes the local poses at play time t on the children of root named by the tracks. A path
  // that names no child is logged once per clip and path, and skipped.
  void Sample(Transform* root, float t) const;

  // The child a track path names below root ("" is root itself); null if there is none.
  static Transform* Resolve(Transform* root, std::string_view path);
  // Logs, once per clip and path, that a path names nothing.
  void ReportMissing(std::string_view path) const;
};

/*
 * Stores keyed local poses by child path and writes them onto a hierarchy. The Add methods check
 * their input and insert keys in time order, which the binary search in Locate relies on. Sample
 * turns the play time into clip time, resolves each track's path below the root, and writes the
 * rotation and position the track has keys for. A path that resolves to nothing does not stop the
 * other tracks.
 */
#include "platform/anim/animation_clip.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "platform/debug.h"
#include "platform/transform.h"

namespace {

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quaternion& q) { return std::isfinite(q.w) && Finite(Vector3(q.x, q.y, q.z)); }

template <class Key>
void InsertKey(std::vector<Key>& keys, const Key& key) {
  // Finds the first key not earlier than the new one: adding time 2 to keys at 1 and 3 inserts
  // between them. A NaN time would break this order, so callers reject it first.
  auto it = std::lower_bound(keys.begin(), keys.end(), key.time,
                             [](const Key& k, float time) { return k.time < time; });
  if (it != keys.end() && it->time == key.time)
    *it = key;
  else
    keys.insert(it, key);
}

// Index of the key at or before t and the blend towards the next one.
template <class Key>
std::pair<size_t, float> Locate(const std::vector<Key>& keys, float t) {
  // Needs at least one key, since front() is read. The negated comparison also sends a NaN time to
  // the first key.
  if (keys.size() == 1 || !(t > keys.front().time)) return {0, 0.f};
  if (t >= keys.back().time) return {keys.size() - 1, 0.f};
  // Here t lies strictly between the first and last times, so key i + 1 exists. For keys at 0, 1
  // and 3 and t = 1.5, next is index 2, i is 1 and the blend is 0.5 / 2 = 0.25.
  const auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                     [](float time, const Key& k) { return time < k.time; });
  const size_t i = static_cast<size_t>(next - keys.begin()) - 1;
  const float span = keys[i + 1].time - keys[i].time;
  return {i, span > 0 ? (t - keys[i].time) / span : 0.f};
}

}  // namespace

bool AnimationTrack::HasPositionCurves() const {
  return !positionX.keys.empty() || !positionY.keys.empty() || !positionZ.keys.empty();
}

Quaternion AnimationTrack::SampleRotation(float t) const {
  if (rotation.empty()) return Math::Identity();
  const auto [i, s] = Locate(rotation, t);
  // Returns before rotation[i + 1] is read, because i may be the last key.
  if (s <= 0) return Math::Normalized(rotation[i].value);
  return Math::Slerp(rotation[i].value, rotation[i + 1].value, s);
}

Vector3 AnimationTrack::SamplePosition(float t, const Vector3& current) const {
  // One curve with keys is enough to make the vector keys ignored on all three axes.
  if (HasPositionCurves()) {
    return {positionX.keys.empty() ? current.x : positionX.Evaluate(t),
            positionY.keys.empty() ? current.y : positionY.Evaluate(t),
            positionZ.keys.empty() ? current.z : positionZ.Evaluate(t)};
  }
  if (position.empty()) return current;
  const auto [i, s] = Locate(position, t);
  if (s <= 0) return position[i].value;
  return position[i].value + (position[i + 1].value - position[i].value) * s;
}

AnimationClip::AnimationClip(std::string n, float len, bool lp) : name(std::move(n)), length(len), loop(lp) {
  // Written as a negation so that NaN fails too.
  if (!(length >= 0) || !std::isfinite(length)) {
    Debug::Log("AnimationClip \"" + name + "\": bad length, using 0");
    length = 0;
  }
}

AnimationTrack& AnimationClip::Track(std::string_view path) {
  for (AnimationTrack& t : tracks)
    if (t.path == path) return t;
  // Appending can move the vector's storage, so a reference from an earlier Track call must not be
  // kept across this one.
  tracks.push_back(AnimationTrack{std::string(path), {}, {}, {}, {}, {}});
  return tracks.back();
}

const AnimationTrack* AnimationClip::FindTrack(std::string_view path) const {
  for (const AnimationTrack& t : tracks)
    if (t.path == path) return &t;
  return nullptr;
}

AnimationClip& AnimationClip::AddRotationKey(std::string_view path, float time, const Quaternion& rotation) {
  if (!std::isfinite(time) || !Finite(rotation)) {
    Debug::Log("AnimationClip \"" + name + "\": non-finite rotation key on \"" + std::string(path) + "\" dropped");
    return *this;
  }
  // Track is reached only after the checks, so a dropped key does not leave an empty track behind.
  InsertKey(Track(path).rotation, RotationKey{time, Math::Normalized(rotation)});
  return *this;
}

AnimationClip& AnimationClip::AddEulerKey(std::string_view path, float time, const Vector3& degrees) {
  // Only the angles are checked here; AddRotationKey checks the time.
  if (!Finite(degrees)) {
    Debug::Log("AnimationClip \"" + name + "\": non-finite rotation key on \"" + std::string(path) + "\" dropped");
    return *this;
  }
  return AddRotationKey(path, time, Math::Euler(degrees));
}

AnimationClip& AnimationClip::AddPositionKey(std::string_view path, float time, const Vector3& position) {
  if (!std::isfinite(time) || !Finite(position)) {
    Debug::Log("AnimationClip \"" + name + "\": non-finite position key on \"" + std::string(path) + "\" dropped");
    return *this;
  }
  InsertKey(Track(path).position, PositionKey{time, position});
  return *this;
}

AnimationClip& AnimationClip::SetPositionCurves(std::string_view path, AnimationCurve x, AnimationCurve y,
                                                AnimationCurve z) {
  AnimationTrack& t = Track(path);
  // Replaces all three curves at once. Vector keys stay stored and are used again if all the
  // curves are empty.
  t.positionX = std::move(x);
  t.positionY = std::move(y);
  t.positionZ = std::move(z);
  return *this;
}

float AnimationClip::ClipTime(float t) const {
  if (!(length > 0) || !std::isfinite(t)) return 0;
  // With a length of 2, a play time of 5 becomes 1 when looping and 2 when not.
  if (loop) return Math::Repeat(t, length);
  return Math::Clamp(t, 0.f, length);
}

Transform* AnimationClip::Resolve(Transform* root, std::string_view path) {
  if (!root) return nullptr;
  if (path.empty()) return root;
  return root->Find(path);
}

void AnimationClip::ReportMissing(std::string_view path) const {
  // Shared by all clips and keyed by name, so two clips with the same name report a missing path
  // once between them.
  static std::set<std::pair<std::string, std::string>> reported;
  if (reported.emplace(name, std::string(path)).second)
    Debug::Log("AnimationClip \"" + name + "\": no child \"" + std::string(path) + "\"");
}

void AnimationClip::Sample(Transform* root, float t) const {
  if (!root) return;
  const float ct = ClipTime(t);
  for (const AnimationTrack& track : tracks) {
    Transform* target = Resolve(root, track.path);
    if (!target) {
      ReportMissing(track.path);
      continue;
    }
    if (track.HasRotation()) target->SetLocalRotation(track.SampleRotation(ct));
    // The current position is passed in so that an axis without curve keys keeps its value.
    if (track.HasPosition()) target->SetLocalPosition(track.SamplePosition(ct, target->localPosition()));
  }
}

/*
 * Keeps a list of the scene's view-blocking colliders and tests segments and points against their
 * shapes by plain geometry. Refresh fills the list through IsObstacle; FirstHit and Inside then
 * read it. The list is a snapshot: queries skip entries that have since been destroyed, disabled
 * or hidden, but a new prop counts only after the next Refresh.
 */
#include "match/camera_obstacles.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/box_collider.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene.h"

namespace {
constexpr float kSmallLoose = 0.95f;  // loose bodies smaller than this across are passed over

// Slab test of the segment p + (q - p) t, t in [0, 1], against the box lo..hi; t of the entry,
// or -1. A segment starting inside gives -1: the prop holds its start.
float SegmentBox(const Vector3& p, const Vector3& q, const Vector3& lo, const Vector3& hi) {
  float t0 = 0, t1 = 1;
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    const float d = q[i] - p[i];
    if (p[i] < lo[i] || p[i] > hi[i]) inside = false;
    // Parallel to this pair of faces, where the division below would blow up: a start outside them
    // can never enter, and one between them leaves the range of t as it is.
    if (std::fabs(d) < 1e-9f) {
      if (p[i] < lo[i] || p[i] > hi[i]) return -1;
      continue;
    }
    float a = (lo[i] - p[i]) / d, b = (hi[i] - p[i]) / d;
    if (a > b) std::swap(a, b);
    // The segment is in the box only while it is between all three pairs of faces, so the latest
    // entry and the earliest exit count. From x 0 to 10 against a box from 4 to 6, this axis gives
    // 0.4 to 0.6.
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return -1;
  }
  return inside ? -1 : t0;
}

// Solves for the t at which the point on the segment is r from c; b is half the usual linear term,
// so the factors of 4 and 2 drop out. With a length of 10 and a ball of radius 1 centred 5 ahead:
// a = 100, b = -50, k = 24, disc = 100, t = (50 - 10) / 100 = 0.4. The smaller root is the entry.
float SegmentSphere(const Vector3& p, const Vector3& q, const Vector3& c, float r) {
  const Vector3 d = q - p, m = p - c;
  const float a = glm::dot(d, d), b = glm::dot(m, d), k = glm::dot(m, m) - r * r;
  if (k <= 0 || a < 1e-12f) return -1;  // starts inside, or no segment
  const float disc = b * b - a * k;
  if (disc < 0) return -1;
  const float t = (-b - std::sqrt(disc)) / a;
  return t >= 0 && t <= 1 ? t : -1;
}

bool PartOfAFighter(const GameObject* go) {
  // Climbs from the collider's own object to the top, since the tag may sit on an ancestor and not
  // on the limb.
  for (const Transform* t = go->transform(); t; t = t->parent())
    if (t->gameObject()->CompareTag("Player")) return true;
  return false;
}
}  // namespace

bool CameraObstacles::IsObstacle(const Collider& c) {
  const GameObject* go = c.gameObject();
  if (c.isTrigger || !c.enabled() || !go->activeInHierarchy()) return false;
  const auto* look = go->GetComponent<MeshRenderer>();
  if (!look || !look->enabled()) return false;  // unseen walls hold fighters, they hide nothing
  if (PartOfAFighter(go)) return false;
  // Size matters only for bodies that physics moves; kinematic ones and colliders without a body
  // stay at any size. The longest side decides: 0.9 by 0.9 by 0.9 is left out, 0.2 by 0.2 by 1
  // stays.
  if (const Rigidbody* body = c.attachedRigidbody(); body && !body->isKinematic) {
    const Vector3 size = c.bounds().size;
    if (std::max({size.x, size.y, size.z}) < kSmallLoose) return false;
  }
  return true;
}

float CameraObstacles::Hit(const Collider& c, const Vector3& from, const Vector3& to) {
  const Transform* t = c.transform();
  if (const auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    // In the box's own frame the test is exact, turned or not; t is the same in both frames.
    const Vector3 p = t->InverseTransformPoint(from), q = t->InverseTransformPoint(to);
    return SegmentBox(p, q, box->center - box->size * 0.5f, box->center + box->size * 0.5f);
  }
  if (const auto* ball = dynamic_cast<const SphereCollider*>(&c)) {
    const Vector3 s = t->lossyScale();
    // The largest axis scale sets the radius: 0.5 under a scale of (1, 2, 1) gives 1. The absolute
    // values keep a mirrored object's radius from turning negative.
    const float r = ball->radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    return SegmentSphere(from, to, t->TransformPoint(ball->center), r);
  }
  // Other shapes are judged by their bounds, so a hit can be reported where the shape itself
  // leaves a gap.
  const Bounds b = c.bounds();
  return SegmentBox(from, to, b.min(), b.max());
}

void CameraObstacles::Refresh() {
  props_.clear();
  Scene* scene = SceneManager::GetActiveScene();
  if (!scene) return;
  for (const auto& go : scene->objects()) {
    if (!go->activeInHierarchy()) continue;
    for (Collider* c : go->GetComponents<Collider>())
      if (IsObstacle(*c)) props_.emplace_back(c);
  }
}

float CameraObstacles::FirstHit(const Vector3& from, const Vector3& to) const {
  float first = -1;
  for (const Ref<Collider>& ref : props_) {
    const Collider* c = ref.Get();
    if (!c || !c->enabled() || !c->gameObject()->activeInHierarchy()) continue;
    const float t = Hit(*c, from, to);
    // Misses are negative, so a plain minimum would let one miss hide every real hit.
    if (t >= 0 && (first < 0 || t < first)) first = t;
  }
  return first;
}

bool CameraObstacles::Inside(const Vector3& p) const {
  for (const Ref<Collider>& ref : props_) {
    const Collider* c = ref.Get();
    if (!c || !c->enabled() || !c->gameObject()->activeInHierarchy()) continue;
    const Transform* t = c->transform();
    if (const auto* box = dynamic_cast<const BoxCollider*>(c)) {
      // Taken into the box's own frame, so the object's turn and scale need no further handling; a
      // point on a face counts as inside.
      const Vector3 q = t->InverseTransformPoint(p) - box->center;
      if (std::fabs(q.x) <= box->size.x * 0.5f && std::fabs(q.y) <= box->size.y * 0.5f &&
          std::fabs(q.z) <= box->size.z * 0.5f)
        return true;
    } else if (const auto* ball = dynamic_cast<const SphereCollider*>(c)) {
      const Vector3 s = t->lossyScale();
      const float r = ball->radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
      if (Math::Distance(p, t->TransformPoint(ball->center)) <= r) return true;
    } else if (c->bounds().Contains(p)) {
      return true;
    }
  }
  return false;
}

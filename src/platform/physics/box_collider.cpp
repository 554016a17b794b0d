/*
 * Derives a Bullet box, a change key, a volume and closest points from the same size and centre
 * fields, with the object's scale applied where world units are needed.
 */
#include "platform/physics/box_collider.h"

#include <algorithm>
#include <cmath>

#include "platform/debug.h"
#include "platform/physics/geometry_key.h"
#include "physics_internal.h"

using namespace PhysicsDetail;

btCollisionShape* BoxCollider::CreateShape(const Vector3& lossyScale, bool) const {
  const Vector3 half = glm::abs(size * lossyScale) * 0.5f;
  // No half extent is negative, so one NaN or infinity always shows in the sum.
  if (!std::isfinite(half.x + half.y + half.z)) {
    Debug::Log("BoxCollider size is not finite on " + gameObject()->name);
    return nullptr;
  }
  // A flat box still gets some thickness: a zero side becomes 1e-4, and its margin 2.5e-5.
  const Vector3 safe = glm::max(half, Vector3(1e-4f));
  auto* shape = new btBoxShape(ToBt(safe));
  // Bullet keeps the margin inside the box; thin boxes need a thinner one.
  shape->setMargin(std::min(0.04f, 0.25f * std::min({safe.x, safe.y, safe.z})));
  return shape;
}

unsigned long long BoxCollider::GeometryKey() const { return HashFloats({center.x, center.y, center.z, size.x, size.y, size.z}); }

float BoxCollider::Volume(const Vector3& s) const {
  const Vector3 d = glm::abs(size * s);
  return d.x * d.y * d.z;
}

Vector3 BoxCollider::ClosestPoint(const Vector3& p) const {
  Vector3 origin;
  Quaternion rot;
  WorldFrame(origin, rot);
  const Vector3 half = glm::abs(size * transform()->lossyScale()) * 0.5f;
  // In the box's own axes the nearest point is a clamp per coordinate: with half extents of 0.5,
  // (2, 0.2, 0) becomes (0.5, 0.2, 0).
  const Vector3 local = glm::inverse(rot) * (p - origin);
  const Vector3 clamped = glm::clamp(local, -half, half);
  if (clamped == local) return p;
  return origin + rot * clamped;
}

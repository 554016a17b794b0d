/*
 * Builds and measures a sphere whose radius is scaled by the largest scale axis, so it stays round
 * under uneven scale.
 */
#include "platform/physics/sphere_collider.h"

#include <algorithm>
#include <cmath>

#include "platform/debug.h"
#include "platform/physics/geometry_key.h"
#include "physics_internal.h"

using namespace PhysicsDetail;

namespace {
// Mirrored (negative) scales count by size: (1, -3, 2) gives 3.
float MaxAxis(const Vector3& s) { return std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)}); }
}  // namespace

btCollisionShape* SphereCollider::CreateShape(const Vector3& lossyScale, bool) const {
  const float r = std::abs(radius) * MaxAxis(lossyScale);
  if (!std::isfinite(r)) {
    Debug::Log("SphereCollider radius is not finite on " + gameObject()->name);
    return nullptr;
  }
  // A zero radius or scale still yields a tiny sphere.
  return new btSphereShape(std::max(r, 1e-4f));
}

unsigned long long SphereCollider::GeometryKey() const { return HashFloats({center.x, center.y, center.z, radius}); }

float SphereCollider::Volume(const Vector3& s) const {
  const float r = std::abs(radius) * MaxAxis(s);
  return 4.18879020f * r * r * r;
}

Vector3 SphereCollider::ClosestPoint(const Vector3& p) const {
  const Vector3 c = transform()->TransformPoint(center);
  const float r = std::abs(radius) * MaxAxis(transform()->lossyScale());
  const Vector3 d = p - c;
  const float len = glm::length(d);
  // Points inside are returned as they are, which also keeps len above zero in the division below.
  if (len <= r) return p;
  return c + d * (r / len);
}

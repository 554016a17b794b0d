/*
 * Builds a capsule along one object axis and answers volume and closest-point queries about it.
 * ScaledSize is the one place where fields and scale become world dimensions, so the shape and
 * both queries start from the same numbers.
 */
#include "platform/physics/capsule_collider.h"

#include <algorithm>
#include <cmath>

#include "platform/debug.h"
#include "platform/physics/geometry_key.h"
#include "physics_internal.h"

using namespace PhysicsDetail;

namespace {
int Axis(int direction) { return direction < 0 || direction > 2 ? 1 : direction; }
}  // namespace

// The larger of the two cross scales sets the radius. With direction 1, radius 0.5, height 2 and
// scale (1, 3, 2), r is 1 and halfSegment is 6 * 0.5 - 1 = 2. A height under twice the radius
// leaves no segment, which makes a sphere.
void CapsuleCollider::ScaledSize(const Vector3& s, float& r, float& halfSegment) const {
  const int axis = Axis(direction);
  const Vector3 a = glm::abs(s);
  const float radial = std::max(a[(axis + 1) % 3], a[(axis + 2) % 3]);
  r = std::abs(radius) * radial;
  const float h = std::abs(height) * a[axis];
  halfSegment = std::max(0.f, h * 0.5f - r);
}

btCollisionShape* CapsuleCollider::CreateShape(const Vector3& lossyScale, bool) const {
  if (direction < 0 || direction > 2) Debug::Log("CapsuleCollider direction must be 0, 1 or 2 on " + gameObject()->name);
  float r, half;
  ScaledSize(lossyScale, r, half);
  if (!std::isfinite(r + half)) {
    Debug::Log("CapsuleCollider size is not finite on " + gameObject()->name);
    return nullptr;
  }
  r = std::max(r, 1e-4f);
  // Bullet takes the length between the cap centres, not the full height.
  switch (Axis(direction)) {
    case 0: return new btCapsuleShapeX(r, 2 * half);
    case 2: return new btCapsuleShapeZ(r, 2 * half);
    default: return new btCapsuleShape(r, 2 * half);
  }
}

unsigned long long CapsuleCollider::GeometryKey() const {
  return HashFloats({center.x, center.y, center.z, radius, height, static_cast<float>(direction)});
}

float CapsuleCollider::Volume(const Vector3& s) const {
  float r, half;
  ScaledSize(s, r, half);
  // The two caps make one sphere, 4/3 pi r^3; the rest is a cylinder of length 2 * half.
  return 4.18879020f * r * r * r + 3.14159265f * r * r * 2 * half;
}

Vector3 CapsuleCollider::ClosestPoint(const Vector3& p) const {
  Vector3 origin;
  Quaternion rot;
  WorldFrame(origin, rot);
  float r, half;
  ScaledSize(transform()->lossyScale(), r, half);
  Vector3 axis(0);
  axis[Axis(direction)] = 1;
  axis = rot * axis;
  const float t = Math::Clamp(glm::dot(p - origin, axis), -half, half);
  const Vector3 onSegment = origin + axis * t;
  const Vector3 d = p - onSegment;
  const float len = glm::length(d);
  // This also catches a point on the segment itself, where len is 0 and could not be divided by.
  if (len <= r) return p;
  return onSegment + d * (r / len);
}

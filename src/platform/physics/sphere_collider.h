#pragma once
#include "platform/physics/collider.h"

class SphereCollider : public Collider {
 public:
  Vector3 center{0};  // object space
  float radius = 0.5f;  // scaled by the largest axis of the lossy scale

  Vector3 ClosestPoint(const Vector3& position) const override;
  btCollisionShape* CreateShape(const Vector3& lossyScale, bool forDynamicBody) const override;
  Vector3 ShapeCenter() const override { return center; }
  unsigned long long GeometryKey() const override;
  float Volume(const Vector3& lossyScale) const override;
};

/*
 * A box-shaped collider given by a centre and full side lengths, turned and scaled with its
 * object.
 */
#pragma once
#include "platform/physics/collider.h"

class BoxCollider : public Collider {
 public:
  Vector3 center{0};  // object space
  // Signs do not matter to the shape, which uses absolute values.
  Vector3 size{1};    // full extents, object space

  Vector3 ClosestPoint(const Vector3& position) const override;
  btCollisionShape* CreateShape(const Vector3& lossyScale, bool forDynamicBody) const override;
  Vector3 ShapeCenter() const override { return center; }
  unsigned long long GeometryKey() const override;
  float Volume(const Vector3& lossyScale) const override;
};

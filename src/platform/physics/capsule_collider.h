#pragma once
#include "platform/physics/collider.h"

class CapsuleCollider : public Collider {
 public:
  Vector3 center{0};    // object space
  float radius = 0.5f;
  float height = 2;     // full height including both caps; never less than 2 * radius
  int direction = 1;    // axis of the height: 0 X, 1 Y, 2 Z

  Vector3 ClosestPoint(const Vector3& position) const override;
  btCollisionShape* CreateShape(const Vector3& lossyScale, bool forDynamicBody) const override;
  Vector3 ShapeCenter() const override { return center; }
  unsigned long long GeometryKey() const override;
  float Volume(const Vector3& lossyScale) const override;

  // Scaled radius and the half length of the inner segment, in world units.
  void ScaledSize(const Vector3& lossyScale, float& radius, float& halfSegment) const;
};

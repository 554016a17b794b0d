#pragma once
#include <cstdint>
#include <vector>

#include "platform/physics/collider.h"

struct MeshData;

// A collision mesh in object space. Static (no rigid body) and kinematic bodies use the triangles
// as they are unless convex is set; dynamic bodies always use the convex hull of the vertices.
class MeshCollider : public Collider {
 public:
  ~MeshCollider() override;
  bool convex = false;

  // Re-assignable at any time (a deformed clay prop re-feeds its mesh); takes effect at the
  // next physics step. Bad meshes (index out of range, count not a multiple of 3, non-finite
  // coordinates) are logged and leave the collider's previous mesh in place.
  void SetMesh(const MeshData& mesh);
  void SetMesh(std::vector<Vector3> positions, std::vector<uint32_t> indices);
  const std::vector<Vector3>& positions() const { return positions_; }
  const std::vector<uint32_t>& indices() const { return indices_; }

  Vector3 ClosestPoint(const Vector3& position) const override;
  btCollisionShape* CreateShape(const Vector3& lossyScale, bool forDynamicBody) const override;
  bool UpdateShape(btCollisionShape* shape, const Vector3& lossyScale, bool forDynamicBody) const override;
  Vector3 ShapeCenter() const override;  // centre of the mesh's bounds
  unsigned long long GeometryKey() const override;
  float Volume(const Vector3& lossyScale) const override;

 private:
  std::vector<Vector3> positions_;
  std::vector<uint32_t> indices_;
  Vector3 boundsMin_{0}, boundsMax_{0};
  unsigned long long revision_ = 0;
};

#pragma once
#include "platform/mesh/uv_mapping.h"

// Projects world positions on the world axis plane that faces the cut most: pieces of one
// crate get matching grain wherever they lie.
class WorldUvMapping : public UvMapping {
 public:
  UvMapper Mapper(const Matrix4& meshToWorld) const override;
  void CopyTo(GameObject* piece) const override;
};

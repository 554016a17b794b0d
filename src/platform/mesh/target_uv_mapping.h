#pragma once
#include "platform/mesh/uv_mapping.h"

// The world mapping's projection in the frame of a target object, so the grain moves with it.
class TargetUvMapping : public UvMapping {
 public:
  Ref<GameObject> target;  // unset: this object itself

  UvMapper Mapper(const Matrix4& meshToWorld) const override;
  void CopyTo(GameObject* piece) const override;
};

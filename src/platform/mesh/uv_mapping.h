#pragma once
#include "platform/component.h"
#include "platform/mesh/mesh_cut.h"

// Gives the faces a cut opens their texture coordinates. A splittable object carries one of
// the two kinds (WorldUvMapping, TargetUvMapping); its pieces carry copies.
class UvMapping : public Component {
 public:
  float scale = 1;  // texture repeats per metre

  // The mapping for a mesh placed in the world by meshToWorld at the moment of the cut.
  virtual UvMapper Mapper(const Matrix4& meshToWorld) const = 0;
  // Puts the same mapping on a piece cut from this object.
  virtual void CopyTo(GameObject* piece) const = 0;

  bool WantsUpdate() const override { return false; }
};

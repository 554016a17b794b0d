#pragma once
#include <memory>

#include "platform/component.h"
#include "platform/render/mesh.h"

// The mesh a MeshRenderer on the same object draws.
class MeshFilter : public Component {
 public:
  // May be shared with other filters (the primitives are).
  std::shared_ptr<Mesh> sharedMesh;

  // This filter's own mesh: the shared one is copied at the first call, so editing it (a clay
  // prop's vertices) changes this object only. Null when there is no mesh.
  Mesh* mesh();
  // Makes `m` this filter's own mesh; later edits through mesh() go to it.
  void SetMesh(std::shared_ptr<Mesh> m);

  bool WantsUpdate() const override { return false; }

 private:
  std::weak_ptr<Mesh> own_;
};

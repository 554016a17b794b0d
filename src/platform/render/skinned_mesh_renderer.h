#pragma once
#include <memory>

#include "platform/render/mesh_renderer.h"

// A deformable body's renderer. It holds its mesh itself; the mesh follows the object's
// transform as a whole (no bone weights), which is all the fighters' soft parts need.
// GetComponent<MeshRenderer> finds it as well.
class SkinnedMeshRenderer : public MeshRenderer {
 public:
  std::shared_ptr<Mesh> sharedMesh;  // falls back to a MeshFilter on the object when null

  std::shared_ptr<Mesh> DrawnMesh() const override;
};

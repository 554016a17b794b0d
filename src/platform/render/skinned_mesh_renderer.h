#pragma once
#include <memory>
#include <vector>

#include "platform/render/mesh_renderer.h"

// A deformable body's renderer. It holds its mesh itself; the mesh follows the object's
// transform as a whole (no bone weights), which is all the fighters' soft parts need.
// GetComponent<MeshRenderer> finds it as well.
class SkinnedMeshRenderer : public MeshRenderer {
 public:
  std::shared_ptr<Mesh> sharedMesh;  // falls back to a MeshFilter on the object when null

  // A rag doll's skin is rigid per bone: each piece follows its bone with a fixed offset and
  // draws with one of this renderer's materials, so replacing the first material repaints every
  // piece that uses it.
  struct Piece {
    Ref<GameObject> bone;
    std::shared_ptr<Mesh> mesh;
    Matrix4 offset{1.f};
    int material = 0;
    Color glow{0, 0, 0, 0};  // light added to this piece alone (rgb, scaled by a)
  };
  std::vector<Piece> pieces;

  std::shared_ptr<Mesh> DrawnMesh() const override;
};

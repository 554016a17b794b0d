#pragma once
#include <memory>
#include <vector>

#include "platform/component.h"
#include "platform/render/material.h"

class Mesh;

// Draws the mesh of the MeshFilter on its object with its transform. Meshes have one part, so
// the first material is the one drawn; the list is kept whole for code that swaps entries.
class MeshRenderer : public Component {
 public:
  std::vector<std::shared_ptr<Material>> sharedMaterials;
  bool castShadows = true;
  bool receiveShadows = true;
  // Light added on top of the material's own emission (rgb, scaled by a): a moment's flash on
  // a struck fighter. Drawing only; the material is left alone.
  Color flash{0, 0, 0, 0};

  // The first material as listed (may be shared), or null.
  std::shared_ptr<Material> sharedMaterial() const;
  // This renderer's own copy of the first material, made at the first call so that changing it
  // leaves other users of the shared one alone; a plain white one if the list is empty.
  Material* material();
  // Puts `m` in the first slot (the list grows to one if empty). Null is logged and ignored.
  void SetMaterial(std::shared_ptr<Material> m);

  // The mesh drawn: the MeshFilter's on this object.
  virtual std::shared_ptr<Mesh> DrawnMesh() const;

  bool WantsUpdate() const override { return false; }

 private:
  std::weak_ptr<Material> own_;
};

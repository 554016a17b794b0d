/*
 * Gives a filter or renderer its private mesh or material at the first editing access. `own_`
 * remembers that copy weakly, and comparing it with the listed pointer shows whether the listed
 * one is already private. The copy replaces the shared entry, so DrawnMesh picks it up.
 */
#include "platform/render/mesh_renderer.h"

#include "platform/debug.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/skinned_mesh_renderer.h"

Mesh* MeshFilter::mesh() {
  if (!sharedMesh) return nullptr;
  // Assigning another sharedMesh makes this differ again, so the next call clones the new mesh.
  if (own_.lock() != sharedMesh) {
    sharedMesh = sharedMesh->Clone();
    own_ = sharedMesh;
  }
  return sharedMesh.get();
}

void MeshFilter::SetMesh(std::shared_ptr<Mesh> m) {
  sharedMesh = std::move(m);
  // Marked as own without cloning, so edits through mesh() reach anyone else holding `m`.
  own_ = sharedMesh;
}

std::shared_ptr<Material> MeshRenderer::sharedMaterial() const {
  return sharedMaterials.empty() ? nullptr : sharedMaterials.front();
}

Material* MeshRenderer::material() {
  if (sharedMaterials.empty()) sharedMaterials.push_back(Material::Create("Default"));
  auto& first = sharedMaterials.front();
  if (!first) first = Material::Create("Default");
  if (own_.lock() != first) {
    first = first->Clone();
    own_ = first;
  }
  return first.get();
}

// Unlike SetMesh this leaves `own_` alone: the next material() call clones `m`, unless it already
// is the private copy.
void MeshRenderer::SetMaterial(std::shared_ptr<Material> m) {
  if (!m) {
    Debug::Log("MeshRenderer: no material given on \"" + gameObject()->name + "\"");
    return;
  }
  if (sharedMaterials.empty()) sharedMaterials.push_back(std::move(m));
  else sharedMaterials.front() = std::move(m);
}

std::shared_ptr<Mesh> MeshRenderer::DrawnMesh() const {
  auto* filter = GetComponent<MeshFilter>();
  return filter ? filter->sharedMesh : nullptr;
}

std::shared_ptr<Mesh> SkinnedMeshRenderer::DrawnMesh() const {
  if (sharedMesh) return sharedMesh;
  return MeshRenderer::DrawnMesh();
}

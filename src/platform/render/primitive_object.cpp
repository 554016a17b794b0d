/*
 * Turns an object into a drawn primitive, reusing a MeshFilter or MeshRenderer it already has, so
 * repeated calls swap the shape and material.
 */
#include "platform/render/primitive_object.h"

#include "platform/game_object.h"
#include "platform/render/material.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"

MeshRenderer* AddPrimitive(GameObject* go, PrimitiveType type, std::shared_ptr<Material> material) {
  if (!go) return nullptr;
  auto* filter = go->GetComponent<MeshFilter>();
  if (!filter) filter = go->AddComponent<MeshFilter>();
  filter->sharedMesh = Mesh::Primitive(type);
  auto* renderer = go->GetComponent<MeshRenderer>();
  if (!renderer) renderer = go->AddComponent<MeshRenderer>();
  // SetMaterial ignores null, so without the default a reused renderer would keep its old
  // material.
  renderer->SetMaterial(material ? std::move(material) : Material::Create("Default"));
  return renderer;
}

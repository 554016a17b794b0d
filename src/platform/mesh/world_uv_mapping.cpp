/*
 * Connects WorldUvMapper to a component, supplying its scale and passing that scale to pieces.
 */
#include "platform/mesh/world_uv_mapping.h"

UvMapper WorldUvMapping::Mapper(const Matrix4& meshToWorld) const { return WorldUvMapper(meshToWorld, scale); }

void WorldUvMapping::CopyTo(GameObject* piece) const {
  if (!piece) return;
  piece->AddComponent<WorldUvMapping>()->scale = scale;
}

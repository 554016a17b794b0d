#include "platform/mesh/target_uv_mapping.h"

UvMapper TargetUvMapping::Mapper(const Matrix4& meshToWorld) const {
  const GameObject* frame = target ? target.Get() : gameObject();
  return TargetUvMapper(meshToWorld, frame->transform()->localToWorldMatrix(), scale);
}

void TargetUvMapping::CopyTo(GameObject* piece) const {
  if (!piece) return;
  auto* copy = piece->AddComponent<TargetUvMapping>();
  copy->scale = scale;
  // Pieces keep mapping in the frame the whole object used.
  copy->target = target ? target.Get() : gameObject();
}

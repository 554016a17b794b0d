/*
 * Holds the editable mesh and the shared primitives. Each edit replaces part of the data and
 * raises revision_, which is how a user of the mesh notices that its uploaded copy is stale.
 * Primitives are built on first request and then handed out as the same object.
 */
#include "platform/render/mesh.h"

#include <array>

std::shared_ptr<Mesh> Mesh::Create(MeshData data, std::string name) {
  return std::make_shared<Mesh>(std::move(data), std::move(name));
}

MeshData Mesh::PrimitiveData(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Cube: return MeshData::Box(glm::vec3(1.0f));
    case PrimitiveType::Sphere: return MeshData::Sphere(0.5f, 32, 16);
    case PrimitiveType::Capsule: return MeshData::Capsule(0.5f, 2.0f, 24, 8);
    case PrimitiveType::Cylinder: return MeshData::Cylinder(0.5f, 2.0f, 32);
    case PrimitiveType::Plane: return MeshData::Plane(glm::vec2(10.0f), 10);
  }
  return {};
}

std::shared_ptr<Mesh> Mesh::Primitive(PrimitiveType type) {
  // These strong references keep each primitive alive once made. The array size and the names must
  // follow the order of PrimitiveType.
  static std::array<std::shared_ptr<Mesh>, 5> made;
  static constexpr const char* names[] = {"Cube", "Sphere", "Capsule", "Cylinder", "Plane"};
  const auto i = static_cast<size_t>(type);
  if (i >= made.size()) return nullptr;
  if (!made[i]) made[i] = Create(PrimitiveData(type), names[i]);
  return made[i];
}

std::shared_ptr<Mesh> Mesh::Clone() const {
  // Copies the vertex data, so edits to either mesh leave the other alone; the copy's revision
  // starts again at 1.
  auto copy = std::make_shared<Mesh>(data_, name);
  return copy;
}

void Mesh::SetVertices(std::vector<Vector3> vertices) {
  data_.positions = std::move(vertices);
  // Normals of the same count are kept although they belong to the old shape; call
  // RecalculateNormals after a deformation.
  if (data_.normals.size() != data_.positions.size()) data_.normals.clear();
  if (data_.uvs.size() != data_.positions.size()) data_.uvs.clear();
  ++revision_;
}

void Mesh::SetNormals(std::vector<Vector3> normals) {
  data_.normals = std::move(normals);
  ++revision_;
}

void Mesh::SetUv(std::vector<Vector2> uv) {
  data_.uvs = std::move(uv);
  ++revision_;
}

void Mesh::SetTriangles(std::vector<uint32_t> triangles) {
  data_.indices = std::move(triangles);
  ++revision_;
}

void Mesh::SetData(MeshData data) {
  data_ = std::move(data);
  ++revision_;
}

// The leading :: is needed, since the bare name would find this method instead of the free
// function.
void Mesh::RecalculateNormals() {
  ::RecalculateNormals(data_);
  ++revision_;
}

void Mesh::Clear() {
  data_ = MeshData{};
  ++revision_;
}

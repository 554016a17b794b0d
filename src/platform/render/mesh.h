#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/render/mesh_data.h"

enum class PrimitiveType { Cube, Sphere, Capsule, Cylinder, Plane };

// Vertices, normals, uvs and triangles of something drawn, shared by the filters that list it.
// Every change bumps revision(), and the scene renderer uploads the mesh again before its next
// draw, so a clay prop can rewrite its vertices each step. Winding as in MeshData.
class Mesh {
 public:
  Mesh() = default;
  explicit Mesh(MeshData data, std::string name = {}) : name(std::move(name)), data_(std::move(data)) {}

  std::string name;

  static std::shared_ptr<Mesh> Create(MeshData data, std::string name = {});
  // One shared mesh per kind: cube 1 m, sphere 1 m across, capsule and cylinder 1 m across and
  // 2 m tall standing on Y, plane 10 x 10 m facing +Y. Edit a copy (MeshFilter::mesh()).
  static std::shared_ptr<Mesh> Primitive(PrimitiveType type);
  static MeshData PrimitiveData(PrimitiveType type);
  std::shared_ptr<Mesh> Clone() const;

  const MeshData& data() const { return data_; }
  const std::vector<Vector3>& vertices() const { return data_.positions; }
  const std::vector<Vector3>& normals() const { return data_.normals; }
  const std::vector<Vector2>& uv() const { return data_.uvs; }
  const std::vector<uint32_t>& triangles() const { return data_.indices; }
  size_t vertexCount() const { return data_.positions.size(); }

  // New positions. Normals and uvs of another count no longer fit and are dropped (normals are
  // then made from the triangles when drawn).
  void SetVertices(std::vector<Vector3> vertices);
  void SetNormals(std::vector<Vector3> normals);
  void SetUv(std::vector<Vector2> uv);
  void SetTriangles(std::vector<uint32_t> triangles);
  void SetData(MeshData data);
  void RecalculateNormals();
  // Empties the mesh.
  void Clear();

  MeshBounds bounds() const { return ComputeBounds(data_); }
  unsigned long long revision() const { return revision_; }
  // For code that changed the data some other way.
  void MarkDirty() { ++revision_; }

 private:
  MeshData data_;
  unsigned long long revision_ = 1;
};

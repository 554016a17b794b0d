#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

// A mesh on the CPU side. Triangles are listed in `indices`, three per triangle, wound so that
// cross(b - a, c - a) points out of the front face (clockwise seen from the front, as the
// renderer's face culling expects). `normals` and `uvs` are either empty or one per position.
struct MeshData {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uvs;
  std::vector<uint32_t> indices;

  size_t VertexCount() const { return positions.size(); }
  size_t TriangleCount() const { return indices.size() / 3; }

  // Primitives, centred on the origin. Sizes are full extents; capsules and cylinders stand on Y.
  static MeshData Box(const glm::vec3& size = glm::vec3(1.0f));
  static MeshData Sphere(float radius = 0.5f, int segments = 32, int rings = 16);
  // `height` is the full height including both caps (at least 2 * radius).
  static MeshData Capsule(float radius = 0.5f, float height = 2.0f, int segments = 32, int capRings = 8);
  static MeshData Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 32);
  // A flat, single-sided plane in XZ facing +Y; `subdivisions` cells along each side.
  static MeshData Plane(const glm::vec2& size = glm::vec2(10.0f), int subdivisions = 1);
};

struct MeshBounds {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  glm::vec3 Centre() const { return (min + max) * 0.5f; }
  glm::vec3 Extents() const { return (max - min) * 0.5f; }
};

// Bounds of the positions; all zero for an empty mesh.
MeshBounds ComputeBounds(const MeshData& mesh);

// Smooth normals from the triangles (area-weighted over shared vertices). Used after a mesh's
// vertices have been moved, e.g. a deformed clay prop.
void RecalculateNormals(MeshData& mesh);

// Checks that the mesh can be drawn safely: index count a multiple of 3, every index in range,
// normals/uvs empty or matching, all coordinates finite. On failure `why` says what is wrong.
bool ValidateMesh(const MeshData& mesh, std::string* why = nullptr);

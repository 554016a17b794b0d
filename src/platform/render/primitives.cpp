/*
 * Generates the primitive shapes and provides the bounds, normal and validity helpers for mesh
 * data. Round shapes are described as rows from top to bottom, which AddRevolution turns into
 * rings of vertices and the bands between them; boxes, discs and planes place their vertices
 * directly. Vertices must be added before their triangles, because AddTriangle reads the stored
 * normals to choose the winding. Unusable sizes fall back to defaults and low counts are raised to
 * the least that forms the shape.
 */
#include <algorithm>
#include <cmath>

#include "platform/render/mesh_data.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Adds a triangle, turning it so that its winding agrees with its vertex normals.
void AddTriangle(MeshData& m, uint32_t a, uint32_t b, uint32_t c) {
  const glm::vec3& pa = m.positions[a];
  glm::vec3 face = glm::cross(m.positions[b] - pa, m.positions[c] - pa);
  glm::vec3 n = m.normals[a] + m.normals[b] + m.normals[c];
  // With upward normals, a = (0,0,0), b = (1,0,0), c = (0,0,1) has a face vector of (0,-1,0), so b
  // and c are swapped. Callers can therefore list corners in either order.
  if (glm::dot(face, n) < 0.0f) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

// Grows the three arrays together, which keeps one normal and one uv per position, and returns the
// new vertex's index.
uint32_t AddVertex(MeshData& m, const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
  m.positions.push_back(p);
  m.normals.push_back(n);
  m.uvs.push_back(uv);
  return static_cast<uint32_t>(m.positions.size() - 1);
}

// Zero, negative, NaN and infinite sizes take the fallback.
float Positive(float v, float fallback) { return std::isfinite(v) && v > 0.0f ? v : fallback; }

// Rows of a surface of revolution about Y; each row is a ring of `segments + 1` vertices (the
// last repeats the first with u = 1 so the texture seam is clean). Quads join adjacent rows;
// a row of radius zero is a pole and gets one triangle per segment.
struct Row {
  float y;
  float radius;
  float normalY;      // the normal is (cos φ * normalXZ, normalY, sin φ * normalXZ)
  // 1 on a cylinder's side, 0 at a pole.
  float normalXZ;
  // Texture coordinate of the whole ring; the shapes here run it from 1 at the top to 0 at the
  // bottom.
  float v;
};

void AddRevolution(MeshData& m, const std::vector<Row>& rows, int segments) {
  // Index of each row's first vertex, needed to join neighbouring rows below.
  std::vector<uint32_t> starts;
  for (const Row& row : rows) {
    starts.push_back(static_cast<uint32_t>(m.positions.size()));
    for (int j = 0; j <= segments; ++j) {
      float u = static_cast<float>(j) / segments;
      float phi = u * 2.0f * kPi;
      float c = std::cos(phi), s = std::sin(phi);
      // In floats, the sine of a full turn is not exactly 0; reusing the first vertex's values
      // closes the seam without a crack.
      if (j == segments) c = 1.0f, s = 0.0f;
      AddVertex(m, {c * row.radius, row.y, s * row.radius}, glm::normalize(glm::vec3(c * row.normalXZ, row.normalY, s * row.normalXZ)),
                {u, row.v});
    }
  }
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    // The exact comparison relies on the shape builders setting a pole's radius to literal zero.
    bool topPole = rows[i].radius == 0.0f;
    bool bottomPole = rows[i + 1].radius == 0.0f;
    // Happens when a capsule is as tall as it is wide: its two equator rows coincide and would
    // give triangles without area.
    if (rows[i].y == rows[i + 1].y && rows[i].radius == rows[i + 1].radius) continue;  // no band
    for (int j = 0; j < segments; ++j) {
      uint32_t a = starts[i] + j, b = starts[i] + j + 1;
      uint32_t c = starts[i + 1] + j, d = starts[i + 1] + j + 1;
      // At a top pole a and b are the same point, at a bottom pole c and d are, so that half of
      // the quad is left out. A sphere of 32 segments and 16 rings gets 32 * (2 * 16 - 2) = 960
      // triangles.
      if (!topPole) AddTriangle(m, a, b, d);
      if (!bottomPole) AddTriangle(m, a, d, c);
    }
  }
}

// A flat cap with its own rim vertices, since its normals differ from the side's. The sign of
// `normalY` decides which way it faces, through AddTriangle. The uvs are laid flat across the
// disc, so no seam vertex is needed and the last triangle wraps round to the first rim vertex.
void AddDisc(MeshData& m, float y, float radius, float normalY, int segments) {
  glm::vec3 n(0.0f, normalY, 0.0f);
  uint32_t centre = AddVertex(m, {0.0f, y, 0.0f}, n, {0.5f, 0.5f});
  uint32_t first = static_cast<uint32_t>(m.positions.size());
  for (int j = 0; j < segments; ++j) {
    float phi = static_cast<float>(j) / segments * 2.0f * kPi;  // same angles as the side rows
    float c = std::cos(phi), s = std::sin(phi);
    AddVertex(m, {c * radius, y, s * radius}, n, {0.5f + 0.5f * c, 0.5f + 0.5f * s});
  }
  for (int j = 0; j < segments; ++j)
    AddTriangle(m, centre, first + j, first + (j + 1) % segments);
}

}  // namespace

MeshData MeshData::Box(const glm::vec3& size) {
  glm::vec3 h(Positive(size.x, 1.0f) * 0.5f, Positive(size.y, 1.0f) * 0.5f, Positive(size.z, 1.0f) * 0.5f);
  MeshData m;
  const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  // Each face gets four vertices of its own, 24 in all, so normals and uvs are not shared across
  // the edges.
  for (const glm::vec3& n : normals) {
    // Two axes spanning the face.
    glm::vec3 t = std::fabs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    glm::vec3 bt = glm::cross(n, t);
    uint32_t base = static_cast<uint32_t>(m.positions.size());
    const glm::vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const glm::vec2& c : corners) {
      // n, t and bt are unit axes, so their sum has 1 or -1 in each component and `h` scales it to
      // the corner. For size (2, 4, 6), the first corner of the +X face is (1, -1, -1) * (1, 2, 3)
      // = (1, -2, -3).
      glm::vec3 p = (n + t * c.x + bt * c.y) * h;
      AddVertex(m, p, n, {c.x * 0.5f + 0.5f, c.y * 0.5f + 0.5f});
    }
    AddTriangle(m, base, base + 1, base + 2);
    AddTriangle(m, base, base + 2, base + 3);
  }
  return m;
}

MeshData MeshData::Sphere(float radius, int segments, int rings) {
  radius = Positive(radius, 0.5f);
  // Three segments and two rings are the least that enclose a volume.
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  std::vector<Row> rows;
  for (int i = 0; i <= rings; ++i) {
    float theta = kPi * i / rings;
    float sy = std::cos(theta), sr = std::sin(theta);
    // The sine of kPi is not exactly 0 in floats, and AddRevolution recognises a pole only by a
    // zero radius.
    if (i == 0 || i == rings) sr = 0.0f;
    rows.push_back({radius * sy, radius * sr, sy, sr, 1.0f - static_cast<float>(i) / rings});
  }
  MeshData m;
  AddRevolution(m, rows, segments);
  return m;
}

MeshData MeshData::Capsule(float radius, float height, int segments, int capRings) {
  radius = Positive(radius, 0.5f);
  // Raised to the diameter if shorter, so `half` cannot go negative: radius 0.5 with height 0.4
  // becomes height 1.
  height = std::max(Positive(height, 2.0f), 2.0f * radius);
  segments = std::max(segments, 3);
  capRings = std::max(capRings, 1);
  float half = height * 0.5f - radius;  // half length of the straight part
  std::vector<Row> rows;
  auto addRow = [&](float theta, float offset) {
    float sy = std::cos(theta), sr = std::sin(theta);
    if (theta <= 0.0f || theta >= kPi) sr = 0.0f;
    float y = radius * sy + offset;
    // v follows the height rather than the angle, so the texture is spread evenly from bottom to
    // top across caps and wall.
    rows.push_back({y, radius * sr, sy, sr, (y + height * 0.5f) / height});
  };
  // The upper cap runs from the pole to the equator and the lower one from the equator to the
  // pole. The equator thus appears twice, at +half and -half, and the band between those two rows
  // is the straight wall.
  for (int i = 0; i <= capRings; ++i) addRow(0.5f * kPi * i / capRings, half);
  for (int i = 0; i <= capRings; ++i) addRow(0.5f * kPi + 0.5f * kPi * i / capRings, -half);
  MeshData m;
  AddRevolution(m, rows, segments);
  return m;
}

MeshData MeshData::Cylinder(float radius, float height, int segments) {
  radius = Positive(radius, 0.5f);
  height = Positive(height, 2.0f);
  segments = std::max(segments, 3);
  float h = height * 0.5f;
  MeshData m;
  // The side normals are horizontal; the discs add separate rims, which keeps the edge between
  // side and cap sharp.
  AddRevolution(m, {{h, radius, 0.0f, 1.0f, 1.0f}, {-h, radius, 0.0f, 1.0f, 0.0f}}, segments);
  AddDisc(m, h, radius, 1.0f, segments);
  AddDisc(m, -h, radius, -1.0f, segments);
  return m;
}

MeshData MeshData::Plane(const glm::vec2& size, int subdivisions) {
  float w = Positive(size.x, 10.0f), d = Positive(size.y, 10.0f);
  // The upper limit bounds the memory: 1024 cells a side already make 1025 * 1025 = 1,050,625
  // vertices.
  int n = std::clamp(subdivisions, 1, 1024);
  MeshData m;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      float u = static_cast<float>(j) / n, v = static_cast<float>(i) / n;
      AddVertex(m, {(u - 0.5f) * w, 0.0f, (v - 0.5f) * d}, {0, 1, 0}, {u, v});
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // Vertices lie row by row, n + 1 to a row. With n = 10, cell i = 1, j = 2 has a = 13, b =
      // 14, c = 24, e = 25.
      uint32_t a = i * (n + 1) + j, b = a + 1, c = a + (n + 1), e = c + 1;
      AddTriangle(m, a, b, e);
      AddTriangle(m, a, e, c);
    }
  }
  return m;
}

MeshBounds ComputeBounds(const MeshData& mesh) {
  MeshBounds b;
  if (mesh.positions.empty()) return b;
  // Starts from a real point; starting from zero would stretch the bounds to the origin.
  b.min = b.max = mesh.positions[0];
  for (const glm::vec3& p : mesh.positions) {
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  return b;
}

// Sums face normals per vertex index, not per place, so corners stored separately, as on a box,
// stay sharp.
void RecalculateNormals(MeshData& mesh) {
  std::vector<glm::vec3> previous;
  // Saved before the reset below, as the fallback for vertices that end up without a usable sum.
  if (mesh.normals.size() == mesh.positions.size()) previous = mesh.normals;
  mesh.normals.assign(mesh.positions.size(), glm::vec3(0.0f));
  // Drops an incomplete last triangle: 8 indices are read as 6.
  size_t count = mesh.indices.size() / 3 * 3;
  for (size_t i = 0; i < count; i += 3) {
    uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
    // A triangle with a bad index is skipped, so this can run on a mesh that ValidateMesh would
    // refuse.
    if (a >= mesh.positions.size() || b >= mesh.positions.size() || c >= mesh.positions.size()) continue;
    // The cross product is twice the triangle's area long, so adding it unnormalised gives larger
    // triangles more weight.
    glm::vec3 face = glm::cross(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]);
    mesh.normals[a] += face;
    mesh.normals[b] += face;
    mesh.normals[c] += face;
  }
  for (size_t i = 0; i < mesh.normals.size(); ++i) {
    glm::vec3& n = mesh.normals[i];
    float len = glm::length(n);
    // Avoids dividing by zero where no triangle contributed or the contributions cancel out; such
    // a vertex keeps its former normal, or points up if it had none.
    if (len > 1e-12f) n /= len;
    else if (!previous.empty() && glm::length(previous[i]) > 1e-6f) n = previous[i];  // vertex in no triangle
    else n = glm::vec3(0.0f, 1.0f, 0.0f);
  }
}

// Stops at the first problem, so `why` names just one and is left untouched on success. An empty
// mesh passes.
bool ValidateMesh(const MeshData& mesh, std::string* why) {
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  if (mesh.indices.size() % 3 != 0) return fail("index count " + std::to_string(mesh.indices.size()) + " is not a multiple of 3");
  if (!mesh.normals.empty() && mesh.normals.size() != mesh.positions.size())
    return fail("normal count " + std::to_string(mesh.normals.size()) + " differs from position count " + std::to_string(mesh.positions.size()));
  if (!mesh.uvs.empty() && mesh.uvs.size() != mesh.positions.size())
    return fail("uv count " + std::to_string(mesh.uvs.size()) + " differs from position count " + std::to_string(mesh.positions.size()));
  // A mesh with indices but no positions fails here, as even index 0 is then out of range.
  for (uint32_t i : mesh.indices)
    if (i >= mesh.positions.size()) return fail("index " + std::to_string(i) + " out of range (" + std::to_string(mesh.positions.size()) + " vertices)");
  for (const glm::vec3& p : mesh.positions)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return fail("non-finite vertex position");
  for (const glm::vec3& n : mesh.normals)
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) return fail("non-finite vertex normal");
  return true;
}

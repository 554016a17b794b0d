/*
 * Checks and stores a mesh, then turns it into a Bullet collision shape: a convex hull for convex
 * or dynamic use and for meshes without indices, otherwise a triangle mesh with a search tree.
 * Shapes are built around the centre of the mesh's bounds with the scale baked into the vertices.
 * An accepted mesh raises the revision, which changes the geometry key. A triangle shape whose
 * indices stay the same can then be refitted in place; a refusal there means a new shape has to be
 * created. Closest-point queries choose between hull and triangles in the same way.
 */
#include "platform/physics/mesh_collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <LinearMath/btConvexHullComputer.h>

#include "platform/debug.h"
#include "platform/physics/geometry_key.h"
#include "physics_internal.h"
#include "platform/render/mesh_data.h"

using namespace PhysicsDetail;

namespace {
// A triangle mesh shape that owns the arrays Bullet reads from.
struct MeshStorage {
  std::vector<btScalar> vertices;
  std::vector<int> indices;
  btTriangleIndexVertexArray array;
  // Bullet's array keeps raw pointers into both vectors, so neither may be resized afterwards.
  // PHY_FLOAT and PHY_INTEGER describe the stored elements, which ties this code to a
  // single-precision btScalar.
  MeshStorage(std::vector<btScalar> v, std::vector<int> i) : vertices(std::move(v)), indices(std::move(i)) {
    btIndexedMesh mesh;
    mesh.m_numTriangles = static_cast<int>(indices.size() / 3);
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
    mesh.m_triangleIndexStride = 3 * sizeof(int);
    mesh.m_numVertices = static_cast<int>(vertices.size() / 3);
    mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices.data());
    mesh.m_vertexStride = 3 * sizeof(btScalar);
    mesh.m_indexType = PHY_INTEGER;
    mesh.m_vertexType = PHY_FLOAT;
    array.addIndexedMesh(mesh, PHY_INTEGER);
  }
};

// MeshStorage must stay the first base: it is constructed before the Bullet shape, whose
// constructor reads the array to build the tree, and destroyed after it.
struct OwnedTriangleMesh : private MeshStorage, public btBvhTriangleMeshShape {
  OwnedTriangleMesh(std::vector<btScalar> v, std::vector<int> i)
      : MeshStorage(std::move(v), std::move(i)), btBvhTriangleMeshShape(&array, true) {}

  // Tells whether the existing tree still fits. Only indices and vertex count are compared, since
  // moved vertices are what a refit handles.
  bool SameTriangles(const std::vector<uint32_t>& idx, size_t vertexCount) const {
    if (idx.size() != indices.size() || vertexCount * 3 != vertices.size()) return false;
    for (size_t k = 0; k < idx.size(); ++k)
      if (static_cast<uint32_t>(indices[k]) != idx[k]) return false;
    return true;
  }

  // New places for the same vertices: the tree is refitted instead of built again, which is
  // what a mesh deforming every step can afford.
  void MoveVertices(const std::vector<Vector3>& positions, const Vector3& centre, const Vector3& scale) {
    // Writes over existing elements, so Bullet's pointers stay valid. The caller must have matched
    // the vertex count through SameTriangles.
    for (size_t k = 0; k < positions.size(); ++k) {
      const Vector3 q = (positions[k] - centre) * scale;
      vertices[3 * k] = q.x;
      vertices[3 * k + 1] = q.y;
      vertices[3 * k + 2] = q.z;
    }
    // The bounds of the vertices the triangles use, as the shape's own bounds are worked out.
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (int i : indices) {
      const btVector3 v(vertices[3 * static_cast<size_t>(i)], vertices[3 * static_cast<size_t>(i) + 1],
                        vertices[3 * static_cast<size_t>(i) + 2]);
      lo.setMin(v);
      hi.setMax(v);
    }
    const btVector3 margin(m_collisionMargin, m_collisionMargin, m_collisionMargin);
    // The compressed tree stores its boxes relative to these bounds, so they must enclose all
    // vertices the triangles use.
    getOptimizedBvh()->refit(m_meshInterface, lo, hi);
    // Refitting the tree directly leaves the shape's own box untouched, so it is set here, widened
    // by the margin.
    m_localAabbMin = lo - margin;
    m_localAabbMax = hi + margin;
  }
};

// Finds which part of the triangle p lies nearest to: the corners and edges are tested first, and
// what remains projects onto the face. With a=(0,0,0), b=(4,0,0), c=(0,4,0) and p=(1,1,5), va=128
// and vb=vc=64, so both weights are 64/256=0.25 and the result is (1,1,0).
Vector3 ClosestOnTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
  const Vector3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Vector3 bp = p - b;
  const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  // Beside edge ab, the fraction is p's projection on it: for p=(1,-2,0) in the same triangle,
  // d1=4 and d3=-12 give 4/16, the point (1,0,0).
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const Vector3 cp = p - c;
  const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denom = 1 / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}
}  // namespace

MeshCollider::~MeshCollider() = default;

void MeshCollider::SetMesh(const MeshData& mesh) { SetMesh(mesh.positions, mesh.indices); }

// All checks run before anything is moved in, so a rejected mesh changes neither the bounds nor
// the revision. Empty arrays pass and clear the collider.
void MeshCollider::SetMesh(std::vector<Vector3> positions, std::vector<uint32_t> indices) {
  const std::string who = gameObject() ? gameObject()->name : std::string("?");
  if (indices.size() % 3 != 0) {
    Debug::Log("MeshCollider mesh index count is not a multiple of 3 on " + who);
    return;
  }
  for (uint32_t i : indices)
    if (i >= positions.size()) {
      Debug::Log("MeshCollider mesh index out of range on " + who);
      return;
    }
  for (const Vector3& p : positions)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      Debug::Log("MeshCollider mesh has a non-finite vertex on " + who);
      return;
    }
  positions_ = std::move(positions);
  indices_ = std::move(indices);
  // Starts from a real vertex, as starting from zero would stretch the bounds to the origin: x
  // values 5 and 9 must give 5..9, not 0..9.
  boundsMin_ = boundsMax_ = positions_.empty() ? Vector3(0) : positions_[0];
  for (const Vector3& p : positions_) {
    boundsMin_ = glm::min(boundsMin_, p);
    boundsMax_ = glm::max(boundsMax_, p);
  }
  ++revision_;
}

unsigned long long MeshCollider::GeometryKey() const {
  // A float holds whole numbers exactly only up to 2^24, so the revision is split. Revision
  // 16777217 would round to 16777216 as one float, but here becomes 1 and 1.
  return HashFloats({static_cast<float>(revision_ & 0xffffff), static_cast<float>(revision_ >> 24), convex ? 1.f : 0.f});
}

Vector3 MeshCollider::ShapeCenter() const { return (boundsMin_ + boundsMax_) * 0.5f; }

float MeshCollider::Volume(const Vector3& s) const {
  // This is the volume of the scaled bounding box, not of the mesh. The absolute value keeps
  // mirrored scales positive: size (2,1,3) with scale (-1,2,1) gives 12.
  const Vector3 d = glm::abs((boundsMax_ - boundsMin_) * s);
  return d.x * d.y * d.z;
}

// Returns a newly allocated shape that this collider does not keep, or null when there are no
// vertices.
btCollisionShape* MeshCollider::CreateShape(const Vector3& lossyScale, bool forDynamicBody) const {
  if (positions_.empty()) return nullptr;
  const Vector3 c = ShapeCenter();
  if (convex || forDynamicBody || indices_.empty()) {
    std::vector<float> coords;
    coords.reserve(positions_.size() * 3);
    for (const Vector3& p : positions_) {
      const Vector3 q = (p - c) * lossyScale;
      coords.insert(coords.end(), {q.x, q.y, q.z});
    }
    // Bullet rounds a hull outward by its margin; the hull is shrunk by as much first, so the
    // surface stays where the mesh is.
    constexpr btScalar kMargin = 0.01f;
    btConvexHullComputer computer;
    // Returns how far the hull was really shrunk, limited to a quarter of its inner radius. An
    // inner radius of 0.02 allows 0.005 instead of 0.01, and that same amount must become the
    // margin below.
    const btScalar shrunk = computer.compute(coords.data(), 3 * sizeof(float), static_cast<int>(positions_.size()),
                                             kMargin, 0.25f);
    auto* hull = new btConvexHullShape();
    // A negative result means shrinking left nothing, and fewer than four points enclose no
    // volume.
    if (shrunk >= 0 && computer.vertices.size() >= 4) {
      // Passing false puts off the bounds update, which then runs once after the last point.
      for (int i = 0; i < computer.vertices.size(); ++i) hull->addPoint(computer.vertices[i], false);
      hull->recalcLocalAabb();
      hull->setMargin(shrunk);
    } else {
      // Flat or tiny: keep the points as they are, with almost no rounding.
      for (size_t i = 0; i < positions_.size(); ++i)
        hull->addPoint(btVector3(coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]), false);
      hull->recalcLocalAabb();
      hull->setMargin(0.001f);
    }
    return hull;
  }
  std::vector<btScalar> v;
  v.reserve(positions_.size() * 3);
  for (const Vector3& p : positions_) {
    const Vector3 q = (p - c) * lossyScale;
    v.insert(v.end(), {q.x, q.y, q.z});
  }
  std::vector<int> idx(indices_.begin(), indices_.end());
  // The shape gets its own copies, so a later SetMesh can replace the collider's arrays while this
  // shape is still in use.
  return new OwnedTriangleMesh(std::move(v), std::move(idx));
}

bool MeshCollider::UpdateShape(btCollisionShape* shape, const Vector3& lossyScale, bool forDynamicBody) const {
  // These cases mirror the hull choice in CreateShape; a hull has no tree to refit.
  if (convex || forDynamicBody || indices_.empty() || positions_.empty() || !shape) return false;
  // The cast fails for a hull left from before convex was switched off, and the caller is told to
  // rebuild.
  auto* mesh = dynamic_cast<OwnedTriangleMesh*>(shape);
  if (!mesh || !mesh->SameTriangles(indices_, positions_.size())) return false;
  mesh->MoveVertices(positions_, ShapeCenter(), lossyScale);
  return true;
}

Vector3 MeshCollider::ClosestPoint(const Vector3& p) const {
  if (positions_.empty()) return p;
  const Vector3 scale = transform()->lossyScale();
  const Vector3 c = ShapeCenter();
  // With zero margins this measures to the unshrunk hull, using a sphere of no radius as the
  // point. Distance fails when the two overlap, so a point inside comes back unchanged.
  if (convex || indices_.empty() || (attachedRigidbody() && !attachedRigidbody()->isKinematic)) {
    btConvexHullShape hull;
    for (const Vector3& q : positions_) hull.addPoint(ToBt((q - c) * scale), false);
    hull.recalcLocalAabb();
    hull.setMargin(0);
    btSphereShape point(0);
    point.setMargin(0);
    btGjkEpaSolver2::sResults r;
    const btTransform frame = ColliderWorldFrame(this);
    if (btGjkEpaSolver2::Distance(&hull, frame, &point, btTransform(btQuaternion::getIdentity(), ToBt(p)),
                                  btVector3(1, 0, 0), r) &&
        r.distance > 1e-6f)
      return FromBt(r.witnesses[0]);
    return p;
  }
  // A triangle mesh has no inside: the nearest point of its surface.
  const Matrix4 m = transform()->localToWorldMatrix();
  // The full matrix is applied to the raw vertices, so neither centre nor scale is needed here.
  // Every triangle is visited, which makes the cost grow with the mesh.
  float best = std::numeric_limits<float>::infinity();
  Vector3 out = p;
  for (size_t i = 0; i + 2 < indices_.size(); i += 3) {
    const Vector3 a = Vector3(m * Vector4(positions_[indices_[i]], 1));
    const Vector3 b = Vector3(m * Vector4(positions_[indices_[i + 1]], 1));
    const Vector3 d = Vector3(m * Vector4(positions_[indices_[i + 2]], 1));
    const Vector3 q = ClosestOnTriangle(p, a, b, d);
    const float dist = Math::SqrMagnitude(q - p);
    // Squared distances give the same order without a root, and on a tie the earlier triangle
    // stays.
    if (dist < best) {
      best = dist;
      out = q;
    }
  }
  return out;
}

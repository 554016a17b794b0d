// Which pairs are worth testing and whether shapes touch: the layer filter of the solver's
// pairs, and the trigger overlap tests (closed forms for spheres and boxes, GJK for convex
// shapes, a first-hit walk of triangle meshes).
#include <algorithm>
#include <cstring>
#include <functional>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include "physics_world_impl.h"

using namespace PhysicsDetail;

namespace {
bool AnyLayersCollide(uint32_t a, uint32_t b) {
  for (; a; a &= a - 1)  // the set bits only: usually one
    if (LayerCollisionMask(__builtin_ctz(a)) & b) return true;
  return false;
}

// Overlaps of one trigger pair, collider by collider.
struct TriggerOverlap : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* o0;
  std::vector<std::pair<Collider*, Collider*>>* out;
  std::function<Collider*(const btCollisionObject*, int, int)> resolve;
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                           const btCollisionObjectWrapper* w1, int part1, int index1) override {
    if (cp.getDistance() > 0) return 0;
    Collider* a = resolve(w0->getCollisionObject(), part0, index0);
    Collider* b = resolve(w1->getCollisionObject(), part1, index1);
    if (!a || !b || a == b) return 0;
    if (w0->getCollisionObject() != o0) std::swap(a, b);
    for (auto& e : *out)
      if (e.first == a && e.second == b) return 0;
    out->emplace_back(a, b);
    return 0;
  }
};

// Whether two convex shapes touch or overlap: GJK alone, no penetration depth needed.
bool ConvexOverlap(const btConvexShape* a, const btTransform& aw, const btConvexShape* b,
                   const btTransform& bw) {
  btGjkEpaSolver2::sResults r;
  const bool separatedCores = btGjkEpaSolver2::Distance(a, aw, b, bw, bw.getOrigin() - aw.getOrigin(), r);
  return !separatedCores || r.distance <= a->getMargin() + b->getMargin();
}

// Whether a sphere touches a sphere, box or capsule, in closed form: the same geometry GJK
// works with (the shapes' cores and margins), without its iterations. Sensing volumes are
// mostly spheres taking in many body parts. known is false for other shapes.
// Whether a sphere (centre, reach = its radius plus the other's margin) touches a sphere, box
// (half size h) or capsule (half height h[axis]) at ow. known is false for other shapes.
bool SphereReaches(const btVector3& centre, btScalar reach, int otherType, const btVector3& h, int axis,
                   const btTransform& ow, bool& known) {
  known = true;
  switch (otherType) {
    case SPHERE_SHAPE_PROXYTYPE: return (ow.getOrigin() - centre).length2() <= reach * reach;
    case BOX_SHAPE_PROXYTYPE: {
      const btVector3 local = ow.invXform(centre);
      btVector3 nearest = local;
      nearest.setMax(-h);
      nearest.setMin(h);
      return (local - nearest).length2() <= reach * reach;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      const btVector3 local = ow.invXform(centre);
      const btScalar half = h[axis];
      btVector3 nearest(0, 0, 0);
      nearest[axis] = std::max(-half, std::min(half, local[axis]));
      return (local - nearest).length2() <= reach * reach;
    }
    default: known = false; return false;
  }
}

// A box's half size, or a capsule's half height on its axis (which goes into axis).
btVector3 SphereTestSize(const btCollisionShape* s, int& axis) {
  axis = 1;
  btVector3 h(0, 0, 0);
  if (s->getShapeType() == BOX_SHAPE_PROXYTYPE) {
    h = static_cast<const btBoxShape*>(s)->getHalfExtentsWithoutMargin();
  } else if (s->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
    const auto* capsule = static_cast<const btCapsuleShape*>(s);
    axis = capsule->getUpAxis();
    h[axis] = capsule->getHalfHeight();
  }
  return h;
}

bool SphereOverlap(const btConvexShape* sphere, const btTransform& sw, const btConvexShape* other,
                   const btTransform& ow, bool& known) {
  const btScalar reach = sphere->getMargin() + other->getMargin();  // a sphere's margin is its radius
  int axis = 1;
  const btVector3 h = SphereTestSize(other, axis);
  return SphereReaches(sw.getOrigin(), reach, other->getShapeType(), h, axis, ow, known);
}

// Whether the box [lo, hi] (world) lies wholly inside a box shape: then the shape within it
// overlaps, with no need to ask GJK (a play area holding every fighter's parts).
bool BoxHolds(const btConvexShape* box, const btTransform& bw, const btVector3& lo, const btVector3& hi) {
  if (box->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
  const btVector3 h = static_cast<const btBoxShape*>(box)->getHalfExtentsWithoutMargin() +
                      btVector3(box->getMargin(), box->getMargin(), box->getMargin());
  for (int corner = 0; corner < 8; ++corner) {
    const btVector3 p((corner & 1) ? hi.x() : lo.x(), (corner & 2) ? hi.y() : lo.y(), (corner & 4) ? hi.z() : lo.z());
    const btVector3 local = bw.invXform(p);
    if (btFabs(local.x()) > h.x() || btFabs(local.y()) > h.y() || btFabs(local.z()) > h.z()) return false;
  }
  return true;
}

// A box or a capsule as Bullet sees it: a core box (a capsule's is a segment: the box has no
// width) grown by a margin. Other shapes have no core here.
struct Core {
  btMatrix3x3 basis;
  btVector3 centre;
  btVector3 half;
  btScalar margin;
  int segmentAxis = -1;  // a capsule's: its core is a segment along this axis
};

bool CoreOf(const btConvexShape* s, const btTransform& w, Core& out) {
  switch (s->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
      out.half = static_cast<const btBoxShape*>(s)->getHalfExtentsWithoutMargin();
      break;
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto* capsule = static_cast<const btCapsuleShape*>(s);
      out.half = btVector3(0, 0, 0);
      out.half[capsule->getUpAxis()] = capsule->getHalfHeight();
      out.segmentAxis = capsule->getUpAxis();
      break;
    }
    default: return false;
  }
  out.basis = w.getBasis();
  out.centre = w.getOrigin();
  out.margin = s->getMargin();  // a capsule's margin is its radius
  return true;
}

// The largest gap between the two cores along the separating axes of two boxes (their face
// normals and the cross products of their edges): no more than the cores' distance, and not
// positive only when the cores overlap. Worked in a's frame.
btScalar CoreGap(const Core& a, const Core& b) {
  const btMatrix3x3 r = a.basis.transposeTimes(b.basis);  // r[i][j] = a_i . b_j
  const btVector3 t = (b.centre - a.centre) * a.basis;     // t[i] = a_i . d
  btScalar ar[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ar[i][j] = btFabs(r[i][j]);
  const btVector3& ha = a.half;
  const btVector3& hb = b.half;
  btScalar gap = -SIMD_INFINITY;
  for (int i = 0; i < 3; ++i)
    gap = btMax(gap, btFabs(t[i]) - ha[i] - (hb[0] * ar[i][0] + hb[1] * ar[i][1] + hb[2] * ar[i][2]));
  for (int j = 0; j < 3; ++j)
    gap = btMax(gap, btFabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) -
                         (ha[0] * ar[0][j] + ha[1] * ar[1][j] + ha[2] * ar[2][j]) - hb[j]);
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const btScalar len = btSqrt(r[i1][j] * r[i1][j] + r[i2][j] * r[i2][j]);  // |a_i x b_j|
      if (len < btScalar(1e-5)) continue;  // parallel edges: the face normals decide
      const btScalar dist = btFabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]);
      const btScalar ra = ha[i1] * ar[i2][j] + ha[i2] * ar[i1][j];
      const btScalar rb = hb[j1] * ar[i][j2] + hb[j2] * ar[i][j1];
      gap = btMax(gap, (dist - ra - rb) / len);
    }
  }
  return gap;
}

// Closed forms below answer only when they are clear of the touching distance by this much;
// nearer, GJK decides as before. Its answers are good to a ten-thousandth of the distance, so
// both agree wherever the closed form speaks.
constexpr btScalar kDecided = btScalar(1e-3);  // m

// The distance between a box's core and a segment's (a capsule's), in full: the squared distance
// to the box is convex and piecewise quadratic along the segment, so its least value lies at an
// end, where the segment crosses a face plane, or at the bottom of a piece.
// Past reachBeyond a bound below the distance may be returned instead.
btScalar SegmentBoxDistance(const Core& box, const Core& segment, btScalar reachBeyond) {
  const btVector3 along = segment.basis.getColumn(segment.segmentAxis) * segment.half[segment.segmentAxis];
  const btVector3 p0 = ((segment.centre - along) - box.centre) * box.basis;
  const btVector3 d = ((segment.centre + along) - box.centre) * box.basis - p0;
  const btVector3& h = box.half;
  // First the ball around the segment: a clear miss, or its middle inside the box, answer at once.
  const btVector3 mid = p0 + d * btScalar(0.5);
  btVector3 outside = mid.absolute() - h;
  outside.setMax(btVector3(0, 0, 0));
  const btScalar midDistance = outside.length();
  if (midDistance == 0) return 0;
  const btScalar lowest = midDistance - d.length() * btScalar(0.5);
  if (lowest > reachBeyond) return lowest;
  const auto squaredAt = [&](btScalar t) {
    btScalar sum = 0;
    for (int i = 0; i < 3; ++i) {
      const btScalar out = btFabs(p0[i] + d[i] * t) - h[i];
      if (out > 0) sum += out * out;
    }
    return sum;
  };
  btScalar cuts[8] = {0, 1};
  int n = 2;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0) continue;
    for (const btScalar face : {-h[i], h[i]}) {
      const btScalar t = (face - p0[i]) / d[i];
      if (t > 0 && t < 1) cuts[n++] = t;
    }
  }
  for (int k = 1; k < n; ++k)  // a handful: insertion
    for (int j = k; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  btScalar best = SIMD_INFINITY;
  for (int k = 0; k < n; ++k) best = btMin(best, squaredAt(cuts[k]));
  for (int k = 0; k + 1 < n; ++k) {
    const btScalar mid = (cuts[k] + cuts[k + 1]) * btScalar(0.5);
    btScalar curve = 0, slope = 0;
    for (int i = 0; i < 3; ++i) {
      const btScalar x = p0[i] + d[i] * mid;
      if (x > h[i] || x < -h[i]) {
        curve += d[i] * d[i];
        slope += d[i] * (p0[i] - (x > 0 ? h[i] : -h[i]));
      }
    }
    if (curve > 0) {
      const btScalar t = -slope / curve;
      if (t > cuts[k] && t < cuts[k + 1]) best = btMin(best, squaredAt(t));
    }
  }
  return btSqrt(best);
}

// The largest gap between a box's (or segment's) core and a triangle along the separating axes
// of the two (the box's face normals, the triangle's normal, the cross products of their edges):
// no more than their distance, and not positive only when they overlap.
btScalar TriangleGap(const Core& core, const btVector3& a, const btVector3& b, const btVector3& c) {
  const btVector3 v[3] = {(a - core.centre) * core.basis, (b - core.centre) * core.basis,
                          (c - core.centre) * core.basis};
  const btVector3& h = core.half;
  btScalar gap = -SIMD_INFINITY;
  // Along an axis (unnormalised, of length len): the triangle's span against the box's reach.
  const auto along = [&](const btVector3& axis, btScalar len) {
    const btScalar p0 = axis.dot(v[0]), p1 = axis.dot(v[1]), p2 = axis.dot(v[2]);
    const btScalar lo = btMin(p0, btMin(p1, p2)), hi = btMax(p0, btMax(p1, p2));
    const btScalar r = h[0] * btFabs(axis[0]) + h[1] * btFabs(axis[1]) + h[2] * btFabs(axis[2]);
    gap = btMax(gap, btMax(lo - r, -r - hi) / len);
  };
  for (int i = 0; i < 3; ++i) {
    btVector3 axis(0, 0, 0);
    axis[i] = 1;
    along(axis, 1);
  }
  const btVector3 e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
  const btVector3 normal = e[0].cross(e[1]);
  const btScalar normalLength = normal.length();
  if (normalLength > btScalar(1e-9)) along(normal, normalLength);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      btVector3 boxAxis(0, 0, 0);
      boxAxis[i] = 1;
      const btVector3 axis = boxAxis.cross(e[j]);
      const btScalar len = axis.length();
      if (len > btScalar(1e-6) * e[j].length()) along(axis, len);  // parallel edges: the faces decide
    }
  }
  return gap;
}

// Two convex shapes with their world bounds.
bool ConvexPairOverlap(const btConvexShape* a, const btTransform& aw, const btVector3& aLo, const btVector3& aHi,
                       const btConvexShape* b, const btTransform& bw, const btVector3& bLo, const btVector3& bHi) {
  bool known = false;
  bool touching = false;
  if (a->getShapeType() == SPHERE_SHAPE_PROXYTYPE) touching = SphereOverlap(a, aw, b, bw, known);
  else if (b->getShapeType() == SPHERE_SHAPE_PROXYTYPE) touching = SphereOverlap(b, bw, a, aw, known);
  if (known) return touching;
  // Boxes and capsules: a clear gap or overlapping cores answer at once; GJK only decides the
  // thin shell where the margins meet.
  Core ca, cb;
  if (CoreOf(a, aw, ca) && CoreOf(b, bw, cb)) {
    // A box and a capsule, the usual pair of a volume and a limb: their cores' distance in full.
    const bool boxA = ca.segmentAxis < 0, boxB = cb.segmentAxis < 0;
    if (boxA != boxB) {
      const btScalar reach = ca.margin + cb.margin;
      const btScalar far = reach + kDecided;
      const btScalar distance = boxA ? SegmentBoxDistance(ca, cb, far) : SegmentBoxDistance(cb, ca, far);
      if (distance > reach + kDecided) return false;
      if (distance < reach - kDecided) return true;
      return ConvexOverlap(a, aw, b, bw);
    }
    // A box's middle well inside the other's core: the cores overlap (a play area around a trunk).
    const auto holds = [](const Core& outer, const Core& inner) {
      const btVector3 local = ((inner.centre - outer.centre) * outer.basis).absolute();
      return local.x() < outer.half.x() - kDecided && local.y() < outer.half.y() - kDecided &&
             local.z() < outer.half.z() - kDecided;
    };
    if (holds(ca, cb) || holds(cb, ca)) return true;
    const btScalar gap = CoreGap(ca, cb);
    if (gap > ca.margin + cb.margin) return false;
    if (gap <= 0) return true;
  } else if (BoxHolds(a, aw, bLo, bHi) || BoxHolds(b, bw, aLo, aHi)) {
    return true;
  }
  return ConvexOverlap(a, aw, b, bw);
}

// Closest point of triangle abc to p.
btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
  const btVector3 ab = b - a, ac = c - a, ap = p - a;
  const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const btVector3 bp = p - b;
  const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const btScalar vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const btVector3 cp = p - c;
  const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const btScalar vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const btScalar va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const btScalar denom = btScalar(1) / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

// Whether one triangle (in the mesh's frame) touches the convex shape: a sphere, the usual
// sensing volume, by its distance to the centre; anything else by GJK.
struct TriangleTest {
  const btConvexShape* convex = nullptr;
  btTransform convexInMesh;  // the convex shape's frame in the mesh's frame
  btScalar triangleMargin = 0;
  bool sphere = false;
  btScalar reach2 = 0;  // (sphere radius + triangle margin) squared
  bool cored = false;   // a box or capsule: its core in the mesh's frame
  Core core;
  bool operator()(const btVector3& a, const btVector3& b, const btVector3& c) const {
    if (sphere) {
      const btVector3& centre = convexInMesh.getOrigin();
      return (ClosestOnTriangle(centre, a, b, c) - centre).length2() <= reach2;
    }
    if (cored) {
      // A clear gap or a clear overlap answers at once; GJK decides the shell between.
      const btScalar gap = TriangleGap(core, a, b, c);
      if (gap > core.margin + triangleMargin + kDecided) return false;
      if (gap < -kDecided) return true;
    }
    btTriangleShape t(a, b, c);
    t.setMargin(triangleMargin);
    return ConvexOverlap(convex, convexInMesh, &t, btTransform::getIdentity());
  }
};

// Bullet's own walk of a concave shape's triangles, for shapes without a tree we can walk.
struct FirstTriangleHit : btTriangleCallback {
  const TriangleTest* test = nullptr;
  bool hit = false;
  void processTriangle(btVector3* tri, int, int) override {
    if (!hit) hit = (*test)(tri[0], tri[1], tri[2]);
  }
};

// The first triangle of a triangle-mesh tree inside the box [lo, hi] (mesh frame) that passes
// the test. Bullet's walk cannot stop early, and a sensing volume that takes in a finely cut
// mesh would otherwise fetch every triangle of it each step. walked is false when the tree is
// not one this walk knows (the caller then asks Bullet).
bool AnyTriangleInTree(const btBvhTriangleMeshShape* mesh, const btVector3& lo, const btVector3& hi,
                       const TriangleTest& test, bool& walked) {
  walked = false;
  btOptimizedBvh* bvh = const_cast<btBvhTriangleMeshShape*>(mesh)->getOptimizedBvh();
  if (!bvh || !bvh->isQuantized()) return false;
  const auto& nodes = bvh->getQuantizedNodeArray();
  const btStridingMeshInterface* iface = mesh->getMeshInterface();
  if (!iface) return false;
  walked = true;
  if (nodes.size() == 0) return false;
  unsigned short qlo[3], qhi[3];
  bvh->quantizeWithClamp(qlo, lo, 0);
  bvh->quantizeWithClamp(qhi, hi, 1);
  const btVector3& scaling = iface->getScaling();
  // The root's escape index is the size of the whole tree.
  const int end = nodes[0].isLeafNode() ? 1 : nodes[0].getEscapeIndex();
  int lockedPart = -1;
  const unsigned char* vertexBase = nullptr;
  const unsigned char* indexBase = nullptr;
  int numVerts = 0, vertexStride = 0, indexStride = 0, numFaces = 0;
  PHY_ScalarType vertexType = PHY_FLOAT, indexType = PHY_INTEGER;
  bool hit = false;
  for (int i = 0; i < end && i < nodes.size();) {
    const btQuantizedBvhNode& n = nodes[i];
    const bool overlap = testQuantizedAabbAgainstQuantizedAabb(qlo, qhi, n.m_quantizedAabbMin, n.m_quantizedAabbMax);
    const bool leaf = n.isLeafNode();
    if (overlap && leaf) {
      const int part = n.getPartId();
      if (part != lockedPart) {
        if (lockedPart >= 0) iface->unLockReadOnlyVertexBase(lockedPart);
        iface->getLockedReadOnlyVertexIndexBase(&vertexBase, numVerts, vertexType, vertexStride, &indexBase,
                                                indexStride, numFaces, indexType, part);
        lockedPart = part;
      }
      const int tri = n.getTriangleIndex();
      if (tri >= 0 && tri < numFaces) {
        const unsigned char* face = indexBase + static_cast<size_t>(tri) * static_cast<size_t>(indexStride);
        btVector3 v[3];
        bool ok = true;
        for (int j = 0; j < 3 && ok; ++j) {
          int index = 0;
          if (indexType == PHY_INTEGER) index = reinterpret_cast<const int*>(face)[j];
          else if (indexType == PHY_SHORT) index = reinterpret_cast<const unsigned short*>(face)[j];
          else if (indexType == PHY_UCHAR) index = face[j];
          else ok = false;
          if (!ok || index < 0 || index >= numVerts) {
            ok = false;
            break;
          }
          const unsigned char* at = vertexBase + static_cast<size_t>(index) * static_cast<size_t>(vertexStride);
          if (vertexType == PHY_FLOAT) {
            const float* f = reinterpret_cast<const float*>(at);
            v[j] = btVector3(f[0], f[1], f[2]) * scaling;
          } else if (vertexType == PHY_DOUBLE) {
            const double* d = reinterpret_cast<const double*>(at);
            v[j] = btVector3(btScalar(d[0]), btScalar(d[1]), btScalar(d[2])) * scaling;
          } else {
            ok = false;
          }
        }
        if (ok && test(v[0], v[1], v[2])) {
          hit = true;
          break;
        }
      }
    }
    if (overlap || leaf) ++i;
    else i += n.getEscapeIndex();
  }
  if (lockedPart >= 0) iface->unLockReadOnlyVertexBase(lockedPart);
  return hit;
}

// Whether a convex shape touches any triangle of a concave one (a triangle mesh), stopping at
// the first: a trigger only needs to know, not where or how deep.
bool ConvexConcaveOverlap(const btConvexShape* convex, const btTransform& cw, const btConcaveShape* mesh,
                          const btTransform& mw) {
  TriangleTest test;
  test.convex = convex;
  test.convexInMesh = mw.inverseTimes(cw);
  test.triangleMargin = mesh->getMargin();  // as the convex-concave contact algorithm uses it
  if (convex->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
    const btScalar reach = convex->getMargin() + test.triangleMargin;  // a sphere's margin is its radius
    test.sphere = true;
    test.reach2 = reach * reach;
  }
  btVector3 lo, hi;
  convex->getAabb(test.convexInMesh, lo, hi);
  const btVector3 pad(test.triangleMargin, test.triangleMargin, test.triangleMargin);
  lo -= pad;
  hi += pad;
  // The mesh's own box (its margin in) settles most cases without a triangle: a shape clear of
  // it touches none, and a sphere holding it touches them all.
  btVector3 meshLo, meshHi;
  mesh->getAabb(btTransform::getIdentity(), meshLo, meshHi);
  if (!TestAabbAgainstAabb2(lo, hi, meshLo, meshHi)) return false;
  if (test.sphere) {
    const btVector3& centre = test.convexInMesh.getOrigin();
    btVector3 nearest = centre;
    nearest.setMax(meshLo);
    nearest.setMin(meshHi);
    if ((nearest - centre).length2() > test.reach2) return false;
    btVector3 far = (centre - meshLo).absolute();
    far.setMax((meshHi - centre).absolute());
    const auto* tree = dynamic_cast<const btBvhTriangleMeshShape*>(mesh);
    btOptimizedBvh* bvh = tree ? const_cast<btBvhTriangleMeshShape*>(tree)->getOptimizedBvh() : nullptr;
    if (far.length2() <= test.reach2 && bvh && bvh->getQuantizedNodeArray().size() > 0) return true;
  } else {
    Core& core = test.core;
    Core box;
    test.cored = CoreOf(convex, test.convexInMesh, core);
    if (test.cored) {
      box.basis.setIdentity();
      box.centre = (meshLo + meshHi) * btScalar(0.5);
      box.half = (meshHi - meshLo) * btScalar(0.5);
      box.margin = 0;
      if (CoreGap(core, box) > core.margin) return false;
    }
  }
  if (const auto* tree = dynamic_cast<const btBvhTriangleMeshShape*>(mesh)) {
    bool walked = false;
    const bool hit = AnyTriangleInTree(tree, lo, hi, test, walked);
    if (walked) return hit;
  }
  FirstTriangleHit cb;
  cb.test = &test;
  mesh->processAllTriangles(&cb, lo, hi);
  return cb.hit;
}
}  // namespace

// ---- pair filtering -------------------------------------------------------------------------
namespace PhysicsDetail {

// Compound children filtered one by one: a child's own object layer decides, as for any collider.
bool ChildPairAllowed(const btCollisionShape* a, const btCollisionShape* b) {
  const Collider* ca = ColliderOfShape(a);
  const Collider* cb = ColliderOfShape(b);
  if (!ca || !cb || !ca->state() || !cb->state()) return true;
  return (LayerCollisionMask(ca->state()->layer) >> cb->state()->layer) & 1u;
}

bool LayerDispatcher::needsCollision(const btCollisionObject* o0, const btCollisionObject* o1) {
  const PhysicsProxy* p0 = ProxyOf(o0);
  const PhysicsProxy* p1 = ProxyOf(o1);
  if (p0 && p1) {
    // Triggers are tested afresh after the step: persistent manifolds keep stale points for
    // a volume passed through or left by a teleport.
    if (IsTrigger(p0) || IsTrigger(p1)) return false;
    if (!p0->dynamic && !p1->dynamic) return false;  // static/kinematic against static/kinematic
    if (!AnyLayersCollide(p0->layers, p1->layers)) return false;
  }
  return btCollisionDispatcher::needsCollision(o0, o1);
}
}  // namespace PhysicsDetail

// ---- trigger overlaps -----------------------------------------------------------------------
Collider* PhysicsWorld::Impl::Resolve(const PhysicsProxy* p, const btCollisionObject* o, int part, int index) const {
  if (p->kind != PhysicsProxy::Kind::Body) return p->collider;
  if (p->collider) return p->collider;
  const btCollisionShape* shape = o->getCollisionShape();
  if (!shape || !shape->isCompound()) return nullptr;
  const auto* compound = static_cast<const btCompoundShape*>(shape);
  if (part == -1 && index >= 0 && index < compound->getNumChildShapes())
    return ColliderOfShape(compound->getChildShape(index));
  // A triangle mesh child overwrote the child index with its triangle: take the first concave child.
  for (int i = 0; i < compound->getNumChildShapes(); ++i)
    if (compound->getChildShape(i)->isConcave()) return ColliderOfShape(compound->getChildShape(i));
  return compound->getNumChildShapes() > 0 ? ColliderOfShape(compound->getChildShape(0)) : nullptr;
}

void PhysicsWorld::Impl::Leaves(const btCollisionObject* o, std::vector<Leaf>& out) const {
  out.clear();
  const PhysicsProxy* p = ProxyOf(o);
  const btCollisionShape* shape = o->getCollisionShape();
  if (!p || !shape) return;
  if (shape->isCompound()) {
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
      out.push_back({ColliderOfShape(compound->getChildShape(i)), compound->getChildShape(i),
                     o->getWorldTransform() * compound->getChildTransform(i)});
  } else {
    out.push_back({p->collider, shape, o->getWorldTransform()});
  }
}

// Which colliders of a trigger pair overlap now. Convex shapes take GJK alone; a convex shape
// against a triangle mesh stops at its first touching triangle (two concave shapes never
// touch, as in the solver). Anything else goes through Bullet's pair test.
void PhysicsWorld::Impl::TriggerOverlaps(btCollisionObject* o0, btCollisionObject* o1,
                                         std::vector<std::pair<Collider*, Collider*>>& out) {
  Leaves(o0, leaves0);
  Leaves(o1, leaves1);
  bool handled = true;
  for (auto* list : {&leaves0, &leaves1})
    for (const Leaf& l : *list) handled = handled && (l.shape->isConvex() || l.shape->isConcave());
  if (!handled) {
    TriggerOverlap cb;
    cb.out = &out;
    cb.o0 = o0;
    cb.resolve = [this](const btCollisionObject* o, int part, int index) {
      const PhysicsProxy* p = ProxyOf(o);
      return p ? Resolve(p, o, part, index) : nullptr;
    };
    world.contactPairTest(o0, o1, cb);
    return;
  }
  for (const Leaf& a : leaves0) {
    if (!a.collider) continue;
    btVector3 aLo, aHi;
    a.shape->getAabb(a.world, aLo, aHi);
    for (const Leaf& b : leaves1) {
      if (!b.collider || a.collider == b.collider || !ChildPairAllowed(a.shape, b.shape)) continue;
      btVector3 bLo, bHi;
      b.shape->getAabb(b.world, bLo, bHi);
      if (!TestAabbAgainstAabb2(aLo, aHi, bLo, bHi)) continue;
      bool touching = false;
      if (a.shape->isConvex() && b.shape->isConvex())
        touching = ConvexPairOverlap(static_cast<const btConvexShape*>(a.shape), a.world, aLo, aHi,
                                     static_cast<const btConvexShape*>(b.shape), b.world, bLo, bHi);
      else if (a.shape->isConvex())
        touching = ConvexConcaveOverlap(static_cast<const btConvexShape*>(a.shape), a.world,
                                        static_cast<const btConcaveShape*>(b.shape), b.world);
      else if (b.shape->isConvex())
        touching = ConvexConcaveOverlap(static_cast<const btConvexShape*>(b.shape), b.world,
                                        static_cast<const btConcaveShape*>(a.shape), a.world);
      if (touching) {
        bool seen = false;
        for (auto& e : out) seen = seen || (e.first == a.collider && e.second == b.collider);
        if (!seen) out.emplace_back(a.collider, b.collider);
      }
    }
  }
}

namespace {
// SphereOverlap with both margins read beforehand (the same arithmetic).
bool SphereLeafOverlap(const btVector3& centre, btScalar reach, const PhysicsWorld::Impl::BoxedLeaf& leaf,
                       bool& known) {
  return SphereReaches(centre, reach, leaf.shapeType, leaf.half, leaf.axis, leaf.leaf.world, known);
}
}  // namespace

namespace {
// Objects wider than this (along x) are tested by every trigger rather than swept.
constexpr btScalar kSweepWidth = 4;

// TestAabbAgainstAabb2's answer, NaNs included, with its six compares side by side instead
// of one branch each: most boxes met in the sweep overlap, the last compare decides little.
bool BoxesOverlap(const btVector3& lo1, const btVector3& hi1, const btVector3& lo2, const btVector3& hi2) {
  typedef btScalar Lanes __attribute__((vector_size(4 * sizeof(btScalar))));
  Lanes a, b, c, d;
  std::memcpy(&a, lo1.m_floats, sizeof a);
  std::memcpy(&b, hi1.m_floats, sizeof b);
  std::memcpy(&c, lo2.m_floats, sizeof c);
  std::memcpy(&d, hi2.m_floats, sizeof d);
  const auto apart = (a > d) | (b < c);
  return !(apart[0] | apart[1] | apart[2]);
}

// A leaf whose core holds its origin (a sphere's centre, a box's or capsule's middle) touches a
// sphere whose centre is nearer to that origin than the reach: the closed form's distance to the
// core is never above the distance to the origin, rounding included with room to spare.
constexpr btScalar kWellWithin = btScalar(0.99);  // of the reach, squared
bool Centred(int shapeType) {
  return shapeType == SPHERE_SHAPE_PROXYTYPE || shapeType == BOX_SHAPE_PROXYTYPE || shapeType == CAPSULE_SHAPE_PROXYTYPE;
}
bool WellWithin(const btVector3& origin, const btVector3& centre, btScalar reach) {
  return (origin - centre).length2() <= reach * reach * kWellWithin;
}

// The same for a convex hull (a crate), whose points all lie within hullReach of its origin:
// then so does its nearest point, and GJK, whose distances are good to a ten-thousandth, can
// only find it touching.
bool HullWellWithin(const btVector3& origin, btScalar hullReach, const btVector3& centre, btScalar reach) {
  return (origin - centre).length() + hullReach <= reach * kWellWithin;
}
}  // namespace

void PhysicsWorld::Impl::FindTriggerPairs() {
  triggerList.clear();
  for (Collider* c : colliders)
    if (c->state_->trigger && c->state_->inWorld && c->state_->object) triggerList.push_back(c);
  const auto byId = [](const Collider* x, const Collider* y) { return x->colliderId() < y->colliderId(); };
  if (!std::is_sorted(triggerList.begin(), triggerList.end(), byId)) std::sort(triggerList.begin(), triggerList.end(), byId);
  triggerBoxes.resize(triggerList.size());
  for (size_t i = 0; i < triggerList.size(); ++i) {
    const btCollisionObject* o = triggerList[i]->state_->object.get();
    o->getCollisionShape()->getAabb(o->getWorldTransform(), triggerBoxes[i].lo, triggerBoxes[i].hi);
  }
  ++triggerPass;
  passLeaves.clear();
  passObjects.clear();
  if (!triggerList.empty()) {
    // Everything in the world, taken apart once, side by side: each volume then reads one
    // compact table instead of chasing every candidate's state through Bullet's tree.
    const btCollisionObjectArray& objects = world.getCollisionObjectArray();
    for (int k = 0; k < objects.size(); ++k)
      if (PhysicsProxy* p = ProxyOf(objects[k])) PrepareLeaves(objects[k], p);
  }
  worldObjects = passObjects.size();  // triggers met as partners are added after these
  // The world's objects by the low x of their boxes, for a sweep along x; the few wide ones (a
  // floor) apart, so that the sweep's reach back stays short.
  // Bodies move little in a step: the objects are laid out in the last step's order when the
  // world holds the same ones, and that order needs only a few swaps (hits are taken in any
  // order, so ties may fall either way).
  wideObjects.clear();
  sweepReach = 0;
  bool sameObjects = sweepObjects.size() == worldObjects;
  for (size_t k = 0; k < worldObjects && sameObjects; ++k) sameObjects = sweepObjects[k] == passObjects[k].object;
  if (!sameObjects) {
    sweepObjects.resize(worldObjects);
    for (size_t k = 0; k < worldObjects; ++k) sweepObjects[k] = passObjects[k].object;
    sweepOrder.clear();
  }
  sweepPlaced.assign(worldObjects, 0);
  sweep.clear();
  const auto place = [this](size_t k) {
    sweepPlaced[k] = 1;
    const PassObject& po = passObjects[k];
    const btScalar width = po.hi.x() - po.lo.x();
    if (!(width <= kSweepWidth)) {
      wideObjects.push_back(k);
      return;
    }
    const bool oneConvex = po.handled && po.count == 1 && passLeaves[po.first].convex;
    sweep.push_back({po.lo, po.hi, k, po.rigidbody, po.layers, oneConvex ? po.first : kNoLeaf});
    sweepReach = btMax(sweepReach, width);
  };
  for (size_t k : sweepOrder) place(k);
  for (size_t k = 0; k < worldObjects; ++k)
    if (!sweepPlaced[k]) place(k);
  for (size_t i = 1; i < sweep.size(); ++i) {
    if (!(sweep[i].lo.x() < sweep[i - 1].lo.x())) continue;
    const SweepBox moving = sweep[i];
    size_t j = i;
    for (; j > 0 && moving.lo.x() < sweep[j - 1].lo.x(); --j) sweep[j] = sweep[j - 1];
    sweep[j] = moving;
  }
  sweepLeaves.resize(sweep.size());
  for (size_t i = 0; i < sweep.size(); ++i) {
    if (sweep[i].leaf == kNoLeaf) continue;
    const BoxedLeaf& b = passLeaves[sweep[i].leaf];
    sweepLeaves[i] = {b.leaf.world.getOrigin(), b.leaf.collider, b.margin, b.layer, b.usable, b.layerKnown,
                      Centred(b.shapeType)};
  }
  // Wide objects keep their world order; the narrow ones are remembered in sweep order.
  sweepOrder.clear();
  for (const SweepBox& b : sweep) sweepOrder.push_back(b.object);
  for (size_t k : wideObjects) sweepOrder.push_back(k);
  triggers.Collect(triggerList, [this](size_t i, std::vector<Collider*>& hits) { FindTriggerHits(i, hits); });
}

void PhysicsWorld::Impl::Describe(const Leaf& l, BoxedLeaf& b) {
  b.leaf = l;
  l.shape->getAabb(l.world, b.lo, b.hi);
  b.shapeType = l.shape->getShapeType();
  b.convex = l.shape->isConvex();
  b.concave = l.shape->isConcave();
  b.margin = b.convex ? static_cast<const btConvexShape*>(l.shape)->getMargin() : 0;
  b.half = SphereTestSize(l.shape, b.axis);
  b.hullReach = 0;
  if (b.shapeType == CONVEX_HULL_SHAPE_PROXYTYPE) {
    const auto* hull = static_cast<const btConvexHullShape*>(l.shape);
    for (int i = 0; i < hull->getNumPoints(); ++i)
      b.hullReach = btMax(b.hullReach, (hull->getUnscaledPoints()[i] * hull->getLocalScaling()).length());
  }
  b.usable = l.collider && l.collider->state_;
  const Collider* own = ColliderOfShape(l.shape);
  b.layerKnown = own && own->state();
  b.layer = b.layerKnown ? own->state()->layer : 0;
}

size_t PhysicsWorld::Impl::PrepareLeaves(btCollisionObject* o, PhysicsProxy* p) {
  p->leavesPass = triggerPass;
  p->passIndex = passObjects.size();
  PassObject& po = passObjects.emplace_back();
  po.object = o;
  po.rigidbody = p->rigidbody;
  po.layers = p->layers;
  po.first = passLeaves.size();
  po.handled = true;
  po.lo = btVector3(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
  po.hi = -po.lo;
  Leaves(o, leaves1);
  for (const Leaf& l : leaves1) {
    BoxedLeaf& b = passLeaves.emplace_back();
    Describe(l, b);
    po.handled = po.handled && (b.convex || b.concave);
    po.lo.setMin(b.lo);
    po.hi.setMax(b.hi);
  }
  po.count = passLeaves.size() - po.first;
  return p->passIndex;
}

void PhysicsWorld::Impl::FindTriggerHits(size_t i, std::vector<Collider*>& hits) {
  Collider* t = triggerList[i];
  btCollisionObject* to = t->state_->object.get();
  const PhysicsProxy* tp = ProxyOf(to);
  TriggerLeaf leaf;
  Describe(Leaf{t, to->getCollisionShape(), to->getWorldTransform()}, leaf);
  if (leaf.layerKnown) leaf.layerMask = LayerCollisionMask(leaf.layer);
  for (uint32_t bits = tp ? tp->layers : 0; bits; bits &= bits - 1)
    leaf.collides |= LayerCollisionMask(__builtin_ctz(bits));
  const btVector3& lo = leaf.lo;
  const btVector3& hi = leaf.hi;
  // Whether a pair is watched: a body on one side, never the trigger's own, layers that meet.
  const auto allowed = [tp, &leaf](const Rigidbody* rb, uint32_t layers) {
    if (tp->rigidbody && tp->rigidbody == rb) return false;
    if (!tp->rigidbody && !rb) return false;
    return (leaf.collides & layers) != 0;
  };
  // Objects of the world by their boxes at the poses after the step (the leaves' own boxes
  // decide below; an object's box holds them all).
  for (size_t k : wideObjects) {
    const PassObject& po = passObjects[k];
    if (TestAabbAgainstAabb2(lo, hi, po.lo, po.hi) && allowed(po.rigidbody, po.layers)) TriggerLeafHits(leaf, to, k, hits);
  }
  // Boxes starting from the trigger's low x less the widest box's width, up to its high x.
  const bool sphere = leaf.convex && leaf.shapeType == SPHERE_SHAPE_PROXYTYPE;
  const btVector3& centre = leaf.leaf.world.getOrigin();
  const btScalar from = lo.x() - sweepReach;
  auto it = std::lower_bound(sweep.begin(), sweep.end(), from,
                             [](const SweepBox& b, btScalar x) { return b.lo.x() < x; });
  for (; it != sweep.end() && it->lo.x() <= hi.x(); ++it) {
    if (!BoxesOverlap(lo, hi, it->lo, it->hi) || !allowed(it->rigidbody, it->layers)) continue;
    // A sensing sphere and a body part of one convex leaf, the bulk of the pairs, right here.
    if (sphere && it->leaf != kNoLeaf) {
      const SweepLeaf& s = sweepLeaves[static_cast<size_t>(it - sweep.begin())];
      if (!s.usable || s.collider == t) continue;
      if (leaf.layerKnown && s.layerKnown && !((leaf.layerMask >> s.layer) & 1u)) continue;
      const btScalar reach = leaf.margin + s.margin;
      if (s.centred && WellWithin(s.origin, centre, reach)) {
        hits.push_back(s.collider);
        continue;
      }
      const BoxedLeaf& b = passLeaves[it->leaf];
      bool known = false;
      const bool touching = SphereLeafOverlap(centre, reach, b, known);
      if (known) {
        if (touching) hits.push_back(b.leaf.collider);
        continue;
      }
    }
    TriggerLeafHits(leaf, to, it->object, hits);
  }
  // Other triggers (not in Bullet's world) by their boxes; a pair of two belongs to the lower id.
  for (size_t j = i + 1; j < triggerList.size(); ++j) {
    if (!TestAabbAgainstAabb2(lo, hi, triggerBoxes[j].lo, triggerBoxes[j].hi)) continue;
    btCollisionObject* o = triggerList[j]->state_->object.get();
    PhysicsProxy* p = ProxyOf(o);
    if (!p || !allowed(p->rigidbody, p->layers)) continue;
    const size_t k = p->leavesPass == triggerPass ? p->passIndex : PrepareLeaves(o, p);
    TriggerLeafHits(leaf, to, k, hits);
  }
}


void PhysicsWorld::Impl::TriggerLeafHits(const TriggerLeaf& t, btCollisionObject* to, size_t objectIndex,
                                         std::vector<Collider*>& hits) {
  const PassObject& po = passObjects[objectIndex];
  const Leaf& tl = t.leaf;
  if (!(t.convex || t.concave) || !po.handled) {
    triggerOverlaps.clear();
    TriggerOverlaps(to, po.object, triggerOverlaps);
    for (auto& [mine, other] : triggerOverlaps)
      if (mine == tl.collider && other->state_) hits.push_back(other);
    return;
  }
  const bool sphere = t.convex && t.shapeType == SPHERE_SHAPE_PROXYTYPE;
  const BoxedLeaf* leaves = passLeaves.data() + po.first;
  for (size_t k = 0; k < po.count; ++k) {
    const BoxedLeaf& boxed = leaves[k];
    const Leaf& b = boxed.leaf;
    if (!boxed.usable || b.collider == tl.collider) continue;
    if (t.layerKnown && boxed.layerKnown && !((t.layerMask >> boxed.layer) & 1u)) continue;
    if (!TestAabbAgainstAabb2(t.lo, t.hi, boxed.lo, boxed.hi)) continue;
    bool touching = false;
    if (t.convex && boxed.convex) {
      bool known = false;
      // The usual case, a sensing sphere around body parts, without the general test's calls.
      if (sphere) {
        const btScalar reach = t.margin + boxed.margin;
        const btVector3& origin = b.world.getOrigin();
        if ((Centred(boxed.shapeType) && WellWithin(origin, tl.world.getOrigin(), reach)) ||
            (boxed.shapeType == CONVEX_HULL_SHAPE_PROXYTYPE &&
             HullWellWithin(origin, boxed.hullReach, tl.world.getOrigin(), reach))) {
          hits.push_back(b.collider);
          continue;
        }
        touching = SphereLeafOverlap(tl.world.getOrigin(), reach, boxed, known);
      }
      if (!known)
        touching = ConvexPairOverlap(static_cast<const btConvexShape*>(tl.shape), tl.world, t.lo, t.hi,
                                     static_cast<const btConvexShape*>(b.shape), b.world, boxed.lo, boxed.hi);
    } else if (t.convex) {
      touching = ConvexConcaveOverlap(static_cast<const btConvexShape*>(tl.shape), tl.world,
                                      static_cast<const btConcaveShape*>(b.shape), b.world);
    } else if (boxed.convex) {
      touching = ConvexConcaveOverlap(static_cast<const btConvexShape*>(b.shape), b.world,
                                      static_cast<const btConcaveShape*>(tl.shape), tl.world);
    }
    if (touching) hits.push_back(b.collider);
  }
}

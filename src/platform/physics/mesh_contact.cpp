#include "mesh_contact.h"

#include <algorithm>
#include <new>

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>

namespace PhysicsDetail {

MeshContactCore CoreInFrame(const btConvexShape* shape, const btTransform& inMesh) {
  MeshContactCore core;
  core.basis = inMesh.getBasis();
  core.centre = inMesh.getOrigin();
  core.half = btVector3(0, 0, 0);
  switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
      core.half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithoutMargin();
      break;
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto* capsule = static_cast<const btCapsuleShape*>(shape);
      core.segmentAxis = capsule->getUpAxis();
      core.half[core.segmentAxis] = capsule->getHalfHeight();
      break;
    }
    case SPHERE_SHAPE_PROXYTYPE: break;
    default: return core;
  }
  core.margin = shape->getMargin();  // a capsule's and a sphere's margin is its radius
  core.known = true;
  return core;
}

namespace {
// How far apart the core and the triangle lie along the unit axis (negative: overlapping).
btScalar AxisGap(const MeshContactCore& core, const btVector3& axis, const btVector3& a, const btVector3& b,
                 const btVector3& c) {
  const btScalar centre = core.centre.dot(axis);
  btScalar reach = 0;
  for (int i = 0; i < 3; ++i) reach += core.half[i] * btFabs(core.basis.getColumn(i).dot(axis));
  const btScalar pa = a.dot(axis), pb = b.dot(axis), pc = c.dot(axis);
  const btScalar lo = btMin(pa, btMin(pb, pc)), hi = btMax(pa, btMax(pb, pc));
  return btMax(lo - (centre + reach), (centre - reach) - hi);
}

bool UnitAxis(btVector3& v) {
  const btScalar len2 = v.length2();
  if (len2 < btScalar(1e-12)) return false;
  v /= btSqrt(len2);
  return true;
}
}  // namespace

bool CoreMisses(const MeshContactCore& core, const btVector3& a, const btVector3& b, const btVector3& c,
                btScalar reach) {
  // Separating axes, cheapest first: the core's own axes (along them the core's extent is its
  // half size), the triangle's normal, and for a segment the way across it in the triangle's
  // plane. Edge-by-edge axes would tighten the bound but cost more than they save.
  for (int i = 0; i < 3; ++i) {
    const btVector3 axis = core.basis.getColumn(i);
    const btScalar centre = core.centre.dot(axis);
    const btScalar pa = a.dot(axis), pb = b.dot(axis), pc = c.dot(axis);
    const btScalar lo = btMin(pa, btMin(pb, pc)), hi = btMax(pa, btMax(pb, pc));
    if (lo - (centre + core.half[i]) > reach || (centre - core.half[i]) - hi > reach) return true;
  }
  btVector3 normal = (b - a).cross(c - b);
  if (!UnitAxis(normal)) return false;
  if (AxisGap(core, normal, a, b, c) > reach) return true;
  if (core.segmentAxis >= 0) {
    btVector3 across = normal.cross(core.basis.getColumn(core.segmentAxis));
    if (UnitAxis(across) && AxisGap(core, across, a, b, c) > reach) return true;
  }
  return false;
}

namespace {
// Farther than this beyond the reach of GJK's report, a triangle surely adds no point: the
// bound is exact arithmetic on the same shapes, GJK's own distance is good to far less.
constexpr btScalar kSlack = btScalar(1e-3);

// Bullet's per-triangle callback with the reach test in front.
class ReachTriangleCallback : public btConvexTriangleCallback {
 public:
  using btConvexTriangleCallback::btConvexTriangleCallback;
  // Set for the length of one pass over the triangles.
  const MeshContactCore* core = nullptr;
  btScalar reach = 0;

  void processTriangle(btVector3* triangle, int partId, int triangleIndex) override {
    if (core && CoreMisses(*core, triangle[0], triangle[1], triangle[2], reach)) return;
    btConvexTriangleCallback::processTriangle(triangle, partId, triangleIndex);
  }
};

// Bullet's convex-against-concave algorithm, ported as it is but for the callback above.
ATTRIBUTE_ALIGNED16(class) MeshContactAlgorithm : public btActivatingCollisionAlgorithm {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();
  MeshContactAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                       const btCollisionObjectWrapper* body1, bool swapped)
      : btActivatingCollisionAlgorithm(ci, body0, body1), callback_(ci.m_dispatcher1, body0, body1, swapped),
        swapped_(swapped) {}

  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo& info, btManifoldResult* result) override {
    const btCollisionObjectWrapper* convexWrap = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* meshWrap = swapped_ ? body0 : body1;
    const btCollisionShape* meshShape = meshWrap->getCollisionShape();
    if (!meshShape->isConcave() || meshShape->getShapeType() == SDF_SHAPE_PROXYTYPE) return;
    if (!convexWrap->getCollisionShape()->isConvex()) return;
    const auto* mesh = static_cast<const btConcaveShape*>(meshShape);
    const auto* convex = static_cast<const btConvexShape*>(convexWrap->getCollisionShape());
    const btScalar triangleMargin = mesh->getMargin();
    result->setPersistentManifold(callback_.m_manifoldPtr);
    callback_.setTimeStepAndCounters(triangleMargin, info, convexWrap, meshWrap, result);
    callback_.m_manifoldPtr->setBodies(convexWrap->getCollisionObject(), meshWrap->getCollisionObject());

    const MeshContactCore core =
        CoreInFrame(convex, meshWrap->getWorldTransform().inverse() * convexWrap->getWorldTransform());
    callback_.core = core.known ? &core : nullptr;
    callback_.reach = core.margin + triangleMargin + callback_.m_manifoldPtr->getContactBreakingThreshold() +
                      result->m_closestPointDistanceThreshold + kSlack;
    mesh->processAllTriangles(&callback_, callback_.getAabbMin(), callback_.getAabbMax());
    callback_.core = nullptr;

    result->refreshContactPoints();
    callback_.clearWrapperData();
  }

  // Our worlds step discretely; Bullet asks this only of continuous dispatch.
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return btScalar(1);
  }

  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (callback_.m_manifoldPtr) manifolds.push_back(callback_.m_manifoldPtr);
  }

 private:
  ReachTriangleCallback callback_;
  bool swapped_;
};

// Bullet's algorithm pool hands out blocks of the size of its largest algorithm.
static_assert(sizeof(MeshContactAlgorithm) <=
                  std::max({sizeof(btConvexConvexAlgorithm), sizeof(btConvexConcaveCollisionAlgorithm),
                            sizeof(btCompoundCollisionAlgorithm), sizeof(btCompoundCompoundCollisionAlgorithm)}),
              "the algorithm must fit Bullet's pool blocks");

template <bool Swapped>
struct MeshContactCreate : btCollisionAlgorithmCreateFunc {
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* body0,
                                                 const btCollisionObjectWrapper* body1) override {
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(MeshContactAlgorithm));
    return new (mem) MeshContactAlgorithm(ci, body0, body1, Swapped);
  }
};
}  // namespace

GameCollisionConfiguration::GameCollisionConfiguration(const btDefaultCollisionConstructionInfo& info)
    : btDefaultCollisionConfiguration(info),
      convexMesh_(new MeshContactCreate<false>),
      meshConvex_(new MeshContactCreate<true>) {}

GameCollisionConfiguration::~GameCollisionConfiguration() {
  delete convexMesh_;
  delete meshConvex_;
}

btCollisionAlgorithmCreateFunc* GameCollisionConfiguration::getCollisionAlgorithmCreateFunc(int proxyType0,
                                                                                            int proxyType1) {
  btCollisionAlgorithmCreateFunc* f = btDefaultCollisionConfiguration::getCollisionAlgorithmCreateFunc(proxyType0, proxyType1);
  if (f == m_convexConcaveCreateFunc) return convexMesh_;
  if (f == m_swappedConvexConcaveCreateFunc) return meshConvex_;
  return f;
}

}  // namespace PhysicsDetail

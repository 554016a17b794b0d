#pragma once
#ifndef RAGBRAWL_PLATFORM_INTERNAL
#error "a platform-internal header: only the platform library, its tests and the benchmarks reach it"
#endif
// Contacts of a convex shape against a triangle mesh: Bullet's own convex-against-triangles pass,
// except that a triangle the convex shape cannot reach this step is passed over before GJK runs
// on it. Bullet only rules out triangles whose plane lies beyond the shape; a body part resting
// on a finely cut mesh (a dented clay block) overlaps the boxes of dozens of coplanar triangles
// and ran GJK on every one. The test is conservative: a triangle passed over is one on which GJK
// would have added no point, so the contacts are the same.
#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>

namespace PhysicsDetail {

// A convex shape's core in the mesh's frame: a box, a capsule's segment or a sphere's centre,
// grown by the margin. known is false for shapes without a core here.
struct MeshContactCore {
  btMatrix3x3 basis;
  btVector3 centre;
  btVector3 half;
  btScalar margin = 0;
  int segmentAxis = -1;  // a capsule's axis
  bool known = false;
};
MeshContactCore CoreInFrame(const btConvexShape* shape, const btTransform& inMesh);
// Whether a separating axis shows the core farther than reach from the triangle (a, b, c in the
// mesh's frame). False says nothing: they may touch.
bool CoreMisses(const MeshContactCore& core, const btVector3& a, const btVector3& b, const btVector3& c,
                btScalar reach);

// The collision configuration of our worlds: Bullet's default, with the convex-mesh pass above.
class GameCollisionConfiguration : public btDefaultCollisionConfiguration {
 public:
  explicit GameCollisionConfiguration(const btDefaultCollisionConstructionInfo& info);
  ~GameCollisionConfiguration() override;
  btCollisionAlgorithmCreateFunc* getCollisionAlgorithmCreateFunc(int proxyType0, int proxyType1) override;

 private:
  btCollisionAlgorithmCreateFunc* convexMesh_;
  btCollisionAlgorithmCreateFunc* meshConvex_;
};

}  // namespace PhysicsDetail

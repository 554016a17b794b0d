// Convex shapes against triangle meshes: the reach test that passes triangles over must never pass
// over one that touches, and the contacts must stay those of Bullet's own convex-mesh pass.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "mesh_contact.h"

namespace {
using PhysicsDetail::CoreInFrame;
using PhysicsDetail::CoreMisses;
using PhysicsDetail::MeshContactCore;

// The core as a margin-free hull, for GJK's distance to the triangle.
btConvexHullShape CoreHull(const MeshContactCore& core) {
  btConvexHullShape hull;
  for (int corner = 0; corner < 8; ++corner) {
    // Each bit of corner picks the sign of one axis, so the loop visits all eight corners of the
    // box: corner 5 (bits 0 and 2) is +x, -y, +z.
    btVector3 local((corner & 1) ? core.half.x() : -core.half.x(), (corner & 2) ? core.half.y() : -core.half.y(),
                    (corner & 4) ? core.half.z() : -core.half.z());
    // The corner is turned and moved into the frame the core was given in. The false puts off the
    // bounds update, which recalcLocalAabb then does once for all eight points.
    hull.addPoint(core.centre + core.basis * local, false);
  }
  hull.recalcLocalAabb();
  // The hull stays at the bare size of the core, because the reach it is compared with already
  // includes core.margin.
  hull.setMargin(0);
  return hull;
}

// Independent reference for CoreMisses. Core and triangle are already in one frame, so both get
// the identity transform; the result is their distance, or 0 when they overlap.
btScalar CoreDistance(const MeshContactCore& core, const btVector3 tri[3]) {
  btConvexHullShape hull = CoreHull(core);
  btTriangleShape triangle(tri[0], tri[1], tri[2]);
  triangle.setMargin(0);
  btGjkEpaSolver2::sResults r;
  const btTransform id = btTransform::getIdentity();
  // The vector is only a first search direction. Returning 0 here makes the caller's ASSERT_GT
  // fail against a positive reach, so an overlapping triangle that was passed over is reported.
  if (!btGjkEpaSolver2::Distance(&hull, id, &triangle, id, btVector3(1, 0, 0), r)) return 0;  // overlapping
  return r.distance;
}

struct Shapes {
  // Half extents: the box is 0.6 x 0.3 x 0.4.
  btBoxShape box{btVector3(0.3f, 0.15f, 0.2f)};
  // Radius, then the length between the cap centres along y, so it is 0.8 from end to end.
  btCapsuleShape capsule{0.1f, 0.6f};
  btSphereShape sphere{0.2f};
  // These point at the members of this same object; a copied Shapes would still point into its
  // source.
  const btConvexShape* all[3] = {&box, &capsule, &sphere};
};

TEST(MeshContact, ReachTestNeverPassesOverATriangleWithinReach) {
  Shapes shapes;
  // The fixed seed repeats the same sequence on each run, so a reported case number can be found
  // again.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(-1, 1);
  int missed = 0, kept = 0;
  for (int n = 0; n < 3000; ++n) {
    const btConvexShape* shape = shapes.all[n % 3];
    // The last component lies between 0.5 and 2.5, so the quaternion cannot be zero and normalize
    // has a length to divide by.
    btQuaternion q(unit(rng), unit(rng), unit(rng), unit(rng) + 1.5f);
    q.normalize();
    const btTransform pose(q, btVector3(unit(rng), unit(rng), unit(rng)) * 0.6f);
    const MeshContactCore core = CoreInFrame(shape, pose);
    ASSERT_TRUE(core.known);
    // Small triangles near the shape, some of them flat under it as a mesh face would lie.
    btVector3 tri[3];
    const btVector3 base = btVector3(unit(rng), (n % 4 == 0) ? -0.35f : unit(rng), unit(rng)) * 0.7f;
    for (btVector3& v : tri) {
      v = base + btVector3(unit(rng), unit(rng), unit(rng)) * 0.15f;
      // Set after the random offsets so that the three corners share exactly one height. As 3 and
      // 4 have no common factor, each of the three shapes gets such flat triangles.
      if (n % 4 == 0) v.setY(-0.35f);
    }
    const btScalar reach = core.margin + 0.01f;
    if (CoreMisses(core, tri[0], tri[1], tri[2], reach)) {
      ++missed;
      // Only triangles passed over are checked: keeping one that is too far costs time but loses
      // no contact. The 1e-4 leaves room for the tolerance of the distance solver.
      ASSERT_GT(CoreDistance(core, tri), reach - 1e-4f) << "case " << n;
    } else {
      ++kept;
    }
  }
  // The test is worth its cost only if it passes over a good share of near triangles.
  EXPECT_GT(missed, 500);
  EXPECT_GT(kept, 100);
}

TEST(MeshContact, ReachTestCases) {
  Shapes shapes;
  // A capsule lying along x just above a flat face at y = 0 (its radius 0.1 above the segment).
  const btTransform lying(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(0, 0.1f, 0));
  // The half turn of pi/2 about z lays the capsule along x: its segment runs from -0.3 to 0.3 at y
  // = 0.1 and its caps end at x = -0.4 and 0.4, so a triangle starting at 0.6 is 0.2 away.
  const MeshContactCore capsule = CoreInFrame(&shapes.capsule, lying);
  // The underside is at y = 0 and the sides at x = -0.3 and 0.3, so the wall at x = 0.3 touches
  // while the triangle from x = 0.5 on is 0.2 away.
  const MeshContactCore box = CoreInFrame(&shapes.box, btTransform(btQuaternion::getIdentity(), btVector3(0, 0.15f, 0)));
  struct Case {
    const char* what;
    const MeshContactCore* core;
    btVector3 a, b, c;
    bool misses;
  } cases[] = {
      {"under the capsule", &capsule, {-0.1f, 0, -0.1f}, {0.1f, 0, -0.1f}, {0, 0, 0.1f}, false},
      {"coplanar, beside the capsule", &capsule, {-0.1f, 0, 0.4f}, {0.1f, 0, 0.4f}, {0, 0, 0.6f}, true},
      {"coplanar, past its end", &capsule, {0.6f, 0, -0.1f}, {0.8f, 0, -0.1f}, {0.7f, 0, 0.1f}, true},
      {"under the box", &box, {-0.2f, 0, -0.1f}, {0.2f, 0, -0.1f}, {0, 0, 0.1f}, false},
      {"coplanar, beyond the box", &box, {0.5f, 0, -0.1f}, {0.7f, 0, -0.1f}, {0.6f, 0, 0.1f}, true},
      {"a wall the box leans on", &box, {0.3f, 0, -0.5f}, {0.3f, 1, -0.5f}, {0.3f, 0, 0.5f}, false},
      {"degenerate, far away", &box, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CoreMisses(*c.core, c.a, c.b, c.c, c.core->margin + 0.01f), c.misses) << c.what;
}

// A raw Bullet world over a finely cut, bumpy mesh, bodies dropped on it and left to settle.
struct MeshWorld {
  // Members are destroyed in reverse order, which the code relies on: the world goes before the
  // solver, broadphase, dispatcher and configuration it uses, and the ground shape before the
  // arrays it reads.
  std::unique_ptr<btCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  std::vector<btVector3> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<btBvhTriangleMeshShape> ground;
  std::unique_ptr<btCollisionObject> groundObject;
  Shapes shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  explicit MeshWorld(bool ours) {
    btDefaultCollisionConstructionInfo info;
    // The configuration is the only difference between the two kinds of world, so any difference
    // in motion comes from it.
    if (ours) config = std::make_unique<PhysicsDetail::GameCollisionConfiguration>(info);
    else config = std::make_unique<btDefaultCollisionConfiguration>(info);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), &broadphase, &solver, config.get());
    world->setGravity(btVector3(0, -9.81f, 0));
    constexpr int cells = 24;
    for (int j = 0; j <= cells; ++j)
      for (int i = 0; i <= cells; ++i) {
        const float x = -1.2f + 0.1f * i, z = -1.2f + 0.1f * j;
        const float dent = (x * x + z * z < 0.1f) ? -0.05f : 0.f;  // a dent in the middle
        vertices.emplace_back(x, dent, z);
      }
    for (int j = 0; j < cells; ++j)
      for (int i = 0; i < cells; ++i) {
        // v is the corner at low x and low z, v + 1 the next along x and v + cells + 1 the next
        // along z. The first cell gives 0, 25, 1 and 1, 25, 26, both facing up.
        const int v = j * (cells + 1) + i;
        for (int k : {v, v + cells + 1, v + 1, v + 1, v + cells + 1, v + cells + 2}) indices.push_back(k);
      }
    // The array keeps pointers into indices and vertices, so neither vector may grow from here on.
    mesh = std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(indices.size() / 3), indices.data(),
                                                        3 * static_cast<int>(sizeof(int)),
                                                        static_cast<int>(vertices.size()), &vertices[0][0],
                                                        static_cast<int>(sizeof(btVector3)));
    ground = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
    groundObject = std::make_unique<btCollisionObject>();
    groundObject->setCollisionShape(ground.get());
    world->addCollisionObject(groundObject.get());
    const btVector3 at[3] = {{-0.5f, 0.4f, 0.1f}, {0.1f, 0.3f, -0.2f}, {0.5f, 0.5f, 0.4f}};
    for (int i = 0; i < 3; ++i) {
      auto* shape = const_cast<btConvexShape*>(shapes.all[i]);
      btVector3 inertia;
      shape->calculateLocalInertia(1, inertia);
      btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, shape, inertia);
      ci.m_startWorldTransform = btTransform(btQuaternion(btVector3(1, 0.3f, 0.2f).normalized(), 0.7f * i), at[i]);
      auto body = std::make_unique<btRigidBody>(ci);
      body->setAngularVelocity(btVector3(1, 2, 0.5f) * static_cast<float>(i + 1));
      // A sleeping body would stop being simulated; all three stay awake so that resting contact
      // is compared too.
      body->setActivationState(DISABLE_DEACTIVATION);
      world->addRigidBody(body.get());
      bodies.push_back(std::move(body));
    }
  }
  ~MeshWorld() {
    // The bodies are declared after the world and so are freed before it; they must be taken out
    // while both still exist.
    for (auto& b : bodies) world->removeRigidBody(b.get());
    world->removeCollisionObject(groundObject.get());
  }
  int Contacts() const {
    int n = 0;
    // Points are summed, since a manifold can exist with none when only the bounds overlap.
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m) n += dispatcher->getManifoldByIndexInternal(m)->getNumContacts();
    return n;
  }
};

TEST(MeshContact, ContactsAndMotionMatchBulletsOwnPass) {
  MeshWorld bullet(false), ours(true);
  int touching = 0;
  for (int step = 0; step < 240; ++step) {
    // With no substeps allowed Bullet makes one step of exactly the given length, which keeps the
    // two worlds in lockstep.
    bullet.world->stepSimulation(1.f / 50, 0, 1.f / 50);
    ours.world->stepSimulation(1.f / 50, 0, 1.f / 50);
    ASSERT_EQ(bullet.Contacts(), ours.Contacts()) << "step " << step;
    touching += ours.Contacts() > 0;
    for (size_t i = 0; i < ours.bodies.size(); ++i) {
      const btTransform& a = bullet.bodies[i]->getWorldTransform();
      const btTransform& b = ours.bodies[i]->getWorldTransform();
      // The bits are compared, without tolerance: a small difference in one contact would grow
      // over later steps.
      ASSERT_EQ(std::memcmp(&a.getOrigin(), &b.getOrigin(), sizeof(btVector3)), 0) << "body " << i << " step " << step;
    }
  }
  EXPECT_GT(touching, 150);  // they did come to rest on the mesh
  // The dent is only 0.05 deep, so a centre below -0.2 means the body went through the mesh.
  for (auto& b : ours.bodies) EXPECT_GT(b->getWorldTransform().getOrigin().y(), -0.2f);
}

}  // namespace

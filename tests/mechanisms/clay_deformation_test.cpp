// Clay: the impact test, the vertex simulation's numbers, the 2 s window and lasting dents.
#include <gtest/gtest.h>

#include <algorithm>

#include "mechanisms/clay_deformation.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/time.h"
#include "support/headless_engine.h"

namespace {

// A kinematic clay ball of radius 0.5 (scaled by `scale`) on the shared sphere primitive.
ClayDeformation* Clay(HeadlessEngine& engine, const Vector3& at, float mass = 1, float scale = 1) {
  BuildScope scope;
  GameObject* go = engine.Create("Clay");
  go->transform()->SetPosition(at);
  go->transform()->SetLocalScale(Vector3(scale));
  go->AddComponent<MeshFilter>()->sharedMesh = Mesh::Primitive(PrimitiveType::Sphere);
  go->AddComponent<MeshRenderer>();
  go->AddComponent<MeshCollider>()->SetMesh(Mesh::PrimitiveData(PrimitiveType::Sphere));
  auto* body = go->AddComponent<Rigidbody>();
  body->isKinematic = true;
  body->mass = mass;
  return go->AddComponent<ClayDeformation>();
}

Collision Impact(const Vector3& relativeVelocity, bool withPoint = true) {
  Collision c;
  c.relativeVelocity = relativeVelocity;
  if (withPoint) c.contacts.push_back(ContactPoint{Vector3(10, 1, 0), Vector3(0, -1, 0), 0});
  return c;
}

TEST(ClayDeformation, ImpactTestSumsTheSpeedComponentsAndNeedsForceSpeedAndAPoint) {
  struct Case {
    const char* name;
    Vector3 velocity;
    float mass;
    bool withPoint;
    float collisionForce;
    bool starts;
  };
  const Case cases[] = {
      {"a = 6 on mass 1", {3, -2, 1}, 1, true, 6, true},
      {"a = 4 is below minSpeed", {3, 1, 0}, 1, true, 4, false},
      {"mass 0.4 gives 2.4 < minForce", {3, -2, 1}, 0.4f, true, 2.4f, false},
      {"no contact point", {3, -2, 1}, 1, false, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessEngine engine;
    ClayDeformation* clay = Clay(engine, Vector3(10, 0, 0), c.mass, 2);
    engine.Steps(1);
    EXPECT_FLOAT_EQ(clay->mass, c.mass);
    clay->OnCollisionEnter(Impact(c.velocity, c.withPoint));
    EXPECT_NEAR(clay->collisionForce, c.collisionForce, 1e-5);
    EXPECT_EQ(clay->ifStop, c.starts);
    if (c.starts) {
      EXPECT_FLOAT_EQ(clay->force, 6);
      // The contact at the top (local (0, 0.5, 0) at scale 2), moved 0.1 against the normal.
      EXPECT_TRUE(Math::ApproxEqual(clay->point, Vector3(0, 0.6f, 0)))
          << clay->point.x << " " << clay->point.y << " " << clay->point.z;
    } else {
      EXPECT_EQ(clay->force, 0);
    }
  }
}

TEST(ClayDeformation, SpringDampingAndPushFollowTheWorkedNumbers) {
  HeadlessEngine engine;
  auto* clay = engine.Create("Loose")->AddComponent<ClayDeformation>();
  clay->point = Vector3(0);
  // Springing back: 0.1 from rest, at rest speed; and one vertex outside the scope.
  clay->originalVertices = {Vector3(0), Vector3(2.5f, 0, 0)};
  clay->displacedVertices = {Vector3(0.1f, 0, 0), Vector3(3, 0, 0)};
  clay->vertexVelocities = {Vector3(0), Vector3(1, 0, 0)};
  clay->Deformation(0.02f);
  const float v = -0.1f * 60 * 0.02f * (1 - 17 * 0.02f);  // -0.12 x 0.66
  EXPECT_NEAR(clay->vertexVelocities[0].x, v, 1e-6);
  EXPECT_NEAR(clay->displacedVertices[0].x, 0.1f + v * 0.02f, 1e-7);
  EXPECT_EQ(clay->displacedVertices[1], Vector3(3, 0, 0));
  EXPECT_EQ(clay->vertexVelocities[1], Vector3(1, 0, 0));

  // Pushing: force 10 over 0.02 s at squared distances 1, 5, just above 5, and 0.
  clay->force = 10;
  const float justOut = std::sqrt(5.0001f);
  clay->displacedVertices = {Vector3(0, 1, 0), Vector3(0, 0, std::sqrt(5.f)), Vector3(justOut, 0, 0), Vector3(0)};
  clay->originalVertices = clay->displacedVertices;
  clay->vertexVelocities.assign(4, Vector3(0));
  clay->ComputationSpeed(0.02f);
  EXPECT_NEAR(clay->vertexVelocities[0].y, 0.1f, 1e-6);
  EXPECT_NEAR(clay->vertexVelocities[1].z, 1.f / 30, 1e-5);
  EXPECT_EQ(clay->vertexVelocities[2], Vector3(0));
  EXPECT_EQ(clay->vertexVelocities[3], Vector3(0));
  EXPECT_EQ(clay->displacedVertices[0], Vector3(0, 1, 0));  // moves only at the next Deformation
}

// Throws a small ball at the clay from `from` (direction to the centre) with `velocity`.
GameObject* Throw(HeadlessEngine& engine, const Vector3& centre, const Vector3& velocity) {
  GameObject* go = engine.Create("Ball");
  go->transform()->SetPosition(centre - Math::Normalize(velocity) * 0.64f);
  go->AddComponent<SphereCollider>()->radius = 0.1f;
  auto* body = go->AddComponent<Rigidbody>();
  body->useGravity = false;
  body->mass = 1;
  body->SetVelocity(velocity);
  return go;
}

float MaxShift(const std::vector<Vector3>& a, const std::vector<Vector3>& b, const std::vector<size_t>& which) {
  float m = 0;
  for (size_t i : which) m = std::max(m, Math::Distance(a[i], b[i]));
  return m;
}

TEST(ClayDeformation, AnImpactDentsItForTwoSecondsAndTheDentStays) {
  HeadlessEngine engine;
  const Vector3 centre(0, 2, 0);
  ClayDeformation* clay = Clay(engine, centre);
  clay->scope = 0.09f;  // a radius of 0.3 around the impact
  engine.Steps(1);
  const std::vector<Vector3> rest = clay->originalVertices;
  ASSERT_EQ(clay->verticesCount, static_cast<int>(Mesh::Primitive(PrimitiveType::Sphere)->vertexCount()));
  std::vector<size_t> top, bottom;
  for (size_t i = 0; i < rest.size(); ++i) (rest[i].y > 0 ? top : bottom).push_back(i);

  Throw(engine, centre, Vector3(1, -4, 1));  // a = 6 against the top
  int steps = 0;
  while (!clay->ifStop && steps < 10) {
    engine.Steps(1);
    ++steps;
  }
  ASSERT_TRUE(clay->ifStop);
  EXPECT_FLOAT_EQ(clay->collisionForce, 6);
  EXPECT_GT(clay->point.y, 0.5f);  // outside the surface, on the ball's side
  const double began = Time::timeAsDouble;
  while (clay->ifStop && Time::timeAsDouble - began < 3) engine.Steps(1);
  EXPECT_NEAR(Time::timeAsDouble - began, 2, 0.021);

  const std::vector<Vector3> dented = clay->displacedVertices;
  EXPECT_GT(MaxShift(dented, rest, top), 0.03f);
  EXPECT_EQ(MaxShift(dented, rest, bottom), 0);  // outside the scope nothing moved
  // The drawn mesh and the collision mesh are the dented one; the shared primitive is not.
  EXPECT_EQ(clay->targetMesh->vertices(), dented);
  EXPECT_EQ(clay->meshCollider->positions(), dented);
  EXPECT_EQ(Mesh::Primitive(PrimitiveType::Sphere)->vertices(), rest);

  // Idle: nothing is rewritten.
  const unsigned long long revision = clay->targetMesh->revision();
  engine.Steps(50);
  EXPECT_EQ(clay->targetMesh->revision(), revision);
  EXPECT_EQ(clay->displacedVertices, dented);

  // A second impact from below leaves the first dent alone.
  Throw(engine, centre, Vector3(-1, 4, 1));
  engine.RunSeconds(2.5f, 0.02f);
  EXPECT_FALSE(clay->ifStop);
  EXPECT_EQ(MaxShift(clay->displacedVertices, dented, top), 0);
  EXPECT_GT(MaxShift(clay->displacedVertices, rest, bottom), 0.03f);
}

TEST(ClayDeformation, ANewImpactRestartsTheWindow) {
  HeadlessEngine engine;
  ClayDeformation* clay = Clay(engine, Vector3(10, 0, 0), 1, 2);
  engine.Steps(1);
  clay->OnCollisionEnter(Impact({3, -2, 1}));
  engine.RunSeconds(1.5f, 0.02f);
  ASSERT_TRUE(clay->ifStop);
  clay->OnCollisionEnter(Impact({0, -6, 0}));
  engine.RunSeconds(1.9f, 0.02f);
  EXPECT_TRUE(clay->ifStop);
  engine.RunSeconds(0.2f, 0.02f);
  EXPECT_FALSE(clay->ifStop);
}

}  // namespace

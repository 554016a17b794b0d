// Trigger volumes through the world's trigger query: which pairs count, when they begin, stay and
// end, and in which order a step sends them.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <array>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "physics_internal.h"
#include "platform/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "support/headless_engine.h"

namespace {

// Every trigger call any Witness hears, in the order they came.
struct Heard {
  long long step;
  std::string who, kind, other;
  bool operator==(const Heard&) const = default;
};
std::vector<Heard> g_heard;

struct Witness : Component {
  void Note(const char* kind, Collider* c) {
    g_heard.push_back({Engine::physicsSteps(), gameObject()->name, kind, c ? c->gameObject()->name : ""});
  }
  void OnTriggerEnter(Collider* c) override { Note("enter", c); }
  void OnTriggerStay(Collider* c) override { Note("stay", c); }
  void OnTriggerExit(Collider* c) override { Note("exit", c); }
};

GameObject* Volume(HeadlessEngine& engine, const std::string& name, const Vector3& at, float edge = 2) {
  GameObject* go = engine.Create(name);
  go->transform()->SetPosition(at);
  auto* box = go->AddComponent<BoxCollider>();
  box->size = Vector3(edge);
  box->isTrigger = true;
  go->AddComponent<Witness>();
  return go;
}

// A kinematic ball: a body on one side is what makes a trigger pair.
GameObject* Ball(HeadlessEngine& engine, const std::string& name, const Vector3& at, float radius = 0.25f) {
  GameObject* go = engine.Create(name);
  go->transform()->SetPosition(at);
  go->AddComponent<SphereCollider>()->radius = radius;
  go->AddComponent<Rigidbody>()->isKinematic = true;
  go->AddComponent<Witness>();
  return go;
}

void MoveTo(GameObject* go, const Vector3& at) { go->transform()->SetPosition(at); }

std::vector<Heard> HeardAt(long long step) {
  std::vector<Heard> out;
  for (const Heard& h : g_heard)
    if (h.step == step) out.push_back(h);
  return out;
}

const Vector3 kFar(50, 0, 0);

// Triggers by collider id, then the colliders inside by id; enter and stay before any leave;
// in a pair the lower id hears first.
TEST(TriggerQuery, AStepSendsItsCallsInTheFixedOrder) {
  HeadlessEngine engine;
  g_heard.clear();
  GameObject* a = Ball(engine, "A", kFar);
  GameObject* v1 = Volume(engine, "V1", Vector3(0, 5, 0));
  GameObject* b = Ball(engine, "B", kFar);
  GameObject* v2 = Volume(engine, "V2", Vector3(10, 5, 0));
  GameObject* c = Ball(engine, "C", kFar);
  const int ia = a->GetComponent<Collider>()->colliderId(), iv1 = v1->GetComponent<Collider>()->colliderId(),
            ib = b->GetComponent<Collider>()->colliderId(), iv2 = v2->GetComponent<Collider>()->colliderId(),
            ic = c->GetComponent<Collider>()->colliderId();
  ASSERT_TRUE(ia < iv1 && iv1 < ib && ib < iv2 && iv2 < ic);  // made in that order
  engine.Steps(1);

  // Created far apart, moved in: C first, so that the order is not the order of moving.
  MoveTo(c, Vector3(10, 5, 0));
  MoveTo(b, Vector3(0.3f, 5, 0));
  MoveTo(a, Vector3(-0.3f, 5, 0));
  engine.Steps(1);
  const long long first = Engine::physicsSteps() - 1;  // the calls come before the count moves
  EXPECT_EQ(HeardAt(first), (std::vector<Heard>{
                                {first, "A", "enter", "V1"},
                                {first, "V1", "enter", "A"},
                                {first, "V1", "enter", "B"},
                                {first, "B", "enter", "V1"},
                                {first, "V2", "enter", "C"},
                                {first, "C", "enter", "V2"},
                            }));

  // A leaves V1, C goes from V2 to V1, B stays.
  MoveTo(a, kFar);
  MoveTo(c, Vector3(0, 5, 0.3f));
  engine.Steps(1);
  const long long second = Engine::physicsSteps() - 1;
  EXPECT_EQ(HeardAt(second), (std::vector<Heard>{
                                 {second, "V1", "stay", "B"},
                                 {second, "B", "stay", "V1"},
                                 {second, "V1", "enter", "C"},
                                 {second, "C", "enter", "V1"},
                                 {second, "A", "exit", "V1"},
                                 {second, "V1", "exit", "A"},
                                 {second, "V2", "exit", "C"},
                                 {second, "C", "exit", "V2"},
                             }));
}

// Volumes among themselves: a pair of two triggers is one pair, heard once a step by each side,
// whether one of them or both ride on a body (two static volumes make no pair).
TEST(TriggerQuery, TriggersPairWithTriggersOnce) {
  HeadlessEngine engine;
  g_heard.clear();
  Volume(engine, "Still", Vector3(0, 5, 0));
  Volume(engine, "StillToo", Vector3(0.2f, 5, 0));
  for (const char* name : {"RiderA", "RiderB"}) {
    GameObject* rider = Volume(engine, name, Vector3(-0.2f, 5, 0));
    rider->AddComponent<Rigidbody>()->isKinematic = true;
  }
  engine.Steps(3);
  const long long step = Engine::physicsSteps() - 1;
  std::map<std::pair<std::string, std::string>, int> stays;
  for (const Heard& h : HeardAt(step)) {
    EXPECT_EQ(h.kind, "stay") << h.who << " / " << h.other;
    ++stays[{h.who, h.other}];
  }
  const std::map<std::pair<std::string, std::string>, int> want = {
      {{"Still", "RiderA"}, 1},    {{"RiderA", "Still"}, 1},    {{"Still", "RiderB"}, 1},
      {{"RiderB", "Still"}, 1},    {{"StillToo", "RiderA"}, 1}, {{"RiderA", "StillToo"}, 1},
      {{"StillToo", "RiderB"}, 1}, {{"RiderB", "StillToo"}, 1}, {{"RiderA", "RiderB"}, 1},
      {{"RiderB", "RiderA"}, 1},
  };
  EXPECT_EQ(stays, want);
}

// One volume (a static 2 m box at the origin) and one ball, told what happens to the ball; the
// volume's calls over the steps that follow.
TEST(TriggerQuery, WhichOverlapsCountAndWhenTheyEnd) {
  constexpr int kLayer = 9;
  struct Case {
    const char* name;
    Vector3 at;  // where the ball is put
    std::function<void(HeadlessEngine&, GameObject* volume, GameObject* ball)> setUp;
    std::function<void(GameObject* ball)> later;  // after the third step
    std::vector<std::string> calls;               // the volume's, over five steps
  };
  const auto nothing = [](HeadlessEngine&, GameObject*, GameObject*) {};
  const std::vector<std::string> inside{"enter", "stay", "stay", "stay", "stay"};
  const Case cases[] = {
      {"inside", Vector3(0.2f, 0, 0), nothing, nullptr, inside},
      // The ball's surface just on the box's face counts; a centimetre off does not.
      {"touching", Vector3(1.245f, 0, 0), nothing, nullptr, inside},
      {"a centimetre clear", Vector3(1.26f, 0, 0), nothing, nullptr, {}},
      {"leaving", Vector3(0, 0, 0), nothing, [](GameObject* ball) { MoveTo(ball, kFar); },
       {"enter", "stay", "stay", "exit"}},
      {"coming in late", kFar, nothing,
       [](GameObject* ball) { MoveTo(ball, Vector3(0, 0.5f, 0)); }, {"enter", "stay"}},
      // A collider of the body that carries the volume never pairs with it.
      {"own rig", Vector3(0, 0, 0),
       [](HeadlessEngine&, GameObject* volume, GameObject* ball) {
         volume->transform()->SetParent(ball->transform());
       },
       nullptr, {}},
      {"other layer", Vector3(0, 0, 0),
       [](HeadlessEngine&, GameObject*, GameObject* ball) {
         ball->SetLayer(kLayer);
         Physics::IgnoreLayerCollision(kLayer, 0);
       },
       nullptr, {}},
      // Switched off inside: the pair ends at once (not at the next step), and comes back.
      {"inactive", Vector3(0, 0, 0), nothing,
       [](GameObject* ball) {
         ball->SetActive(false);
         g_heard.push_back({Engine::physicsSteps(), "V", "(off)", ""});
         ball->SetActive(true);
       },
       {"enter", "stay", "stay", "exit", "(off)", "enter", "stay"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessEngine engine;
    Physics::ResetLayerCollisionMatrix();
    g_heard.clear();
    GameObject* volume = Volume(engine, "V", Vector3(0));
    GameObject* ball = Ball(engine, "Ball", c.at);
    c.setUp(engine, volume, ball);
    for (int step = 0; step < 5; ++step) {
      engine.Steps(1);
      if (step == 2 && c.later) c.later(ball);
    }
    std::vector<std::string> calls;
    for (const Heard& h : g_heard)
      if (h.who == "V") calls.push_back(h.kind);
    EXPECT_EQ(calls, c.calls);
    Physics::ResetLayerCollisionMatrix();
  }
}

// The query's shortcuts (gaps along separating axes before GJK for boxes and capsules, closed
// forms and a quick take of parts deep inside for sensing spheres) must agree with GJK itself:
// random poses in and around the volume, where the answer is close and where it is clear.
TEST(TriggerQuery, ShortcutOverlapsAgreeWithGjk) {
  struct Case {
    const char* name;
    std::function<Collider*(GameObject*)> volumeShape;
    float spread;  // parts are put this far from the volume's middle, along each axis at most
    int minTouching, maxTouching;  // of the 4 x 400 pairs: both answers come up often
  };
  const Case cases[] = {
      {"box volume",
       [](GameObject* go) {
         auto* box = go->AddComponent<BoxCollider>();
         box->size = Vector3(0.9f, 1.1f, 0.7f);
         return box;
       },
       0.9f, 200, 1400},
      {"sensing sphere",
       [](GameObject* go) {
         auto* sphere = go->AddComponent<SphereCollider>();
         sphere->radius = 1.2f;
         return sphere;
       },
       1.3f, 400, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessEngine engine;
    GameObject* volume = engine.Create("Volume");
    Collider* shape = c.volumeShape(volume);
    shape->isTrigger = true;
    volume->AddComponent<Rigidbody>()->isKinematic = true;
    volume->AddComponent<Witness>();
    GameObject* partBox = engine.Create("PartBox");
    partBox->AddComponent<BoxCollider>()->size = Vector3(0.3f, 0.5f, 0.2f);
    partBox->AddComponent<Rigidbody>()->isKinematic = true;
    GameObject* partCapsule = engine.Create("PartCapsule");
    auto* capsule = partCapsule->AddComponent<CapsuleCollider>();
    capsule->radius = 0.12f;
    capsule->height = 0.7f;
    partCapsule->AddComponent<Rigidbody>()->isKinematic = true;
    GameObject* partSphere = engine.Create("PartSphere");
    partSphere->AddComponent<SphereCollider>()->radius = 0.1f;
    partSphere->AddComponent<Rigidbody>()->isKinematic = true;
    // A hull, as a crate and its pieces have.
    GameObject* partHull = engine.Create("PartHull");
    auto* hull = partHull->AddComponent<MeshCollider>();
    hull->convex = true;
    std::vector<Vector3> corners;
    for (int k = 0; k < 8; ++k) corners.emplace_back(k & 1 ? 0.6f : 0.3f, k & 2 ? 0.3f : -0.2f, k & 4 ? 0.1f : -0.1f);
    hull->SetMesh(corners, {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                            2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3});
    partHull->AddComponent<Rigidbody>()->isKinematic = true;
    const std::array<GameObject*, 4> parts{partBox, partCapsule, partSphere, partHull};

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    auto randomRotation = [&] { return Math::Normalized(Quaternion(unit(rng), unit(rng), unit(rng), unit(rng))); };
    int agreed = 0, touching = 0;
    for (int trial = 0; trial < 400; ++trial) {
      g_heard.clear();
      volume->transform()->SetPositionAndRotation(Vector3(0, 5, 0), randomRotation());
      for (GameObject* part : parts)
        part->transform()->SetPositionAndRotation(
            Vector3(0, 5, 0) + Vector3(unit(rng), unit(rng), unit(rng)) * c.spread, randomRotation());
      engine.Steps(1);
      for (GameObject* part : parts) {
        bool heard = false;
        for (const Heard& h : g_heard) heard = heard || (h.who == "Volume" && h.other == part->name && h.kind != "exit");
        // GJK on the very shapes the world built, as Bullet sees them (cores plus margins).
        const Collider* b = part->GetComponent<Collider>();
        const auto* sa = static_cast<const btConvexShape*>(shape->state()->shape.get());
        const auto* sb = static_cast<const btConvexShape*>(b->state()->shape.get());
        const btTransform wa = PhysicsDetail::ColliderWorldFrame(shape), wb = PhysicsDetail::ColliderWorldFrame(b);
        btGjkEpaSolver2::sResults r;
        const bool apart = btGjkEpaSolver2::Distance(sa, wa, sb, wb, wb.getOrigin() - wa.getOrigin(), r);
        const bool expected = !apart || r.distance <= sa->getMargin() + sb->getMargin();
        EXPECT_EQ(heard, expected) << "trial " << trial << " " << part->name << " gap " << r.distance;
        agreed += heard == expected;
        touching += expected;
      }
    }
    EXPECT_GT(touching, c.minTouching);
    EXPECT_LT(touching, c.maxTouching);
    EXPECT_EQ(agreed, 1600);
  }
}

// The same for volumes over a triangle mesh (the ground under a jump volume): the query's
// separating axes per triangle must agree with GJK on every triangle the world built.
TEST(TriggerQuery, BoxAndCapsuleOverMeshAgreeWithGjk) {
  HeadlessEngine engine;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1, 1);
  // Uneven ground: a 4 x 4 grid of quads, each corner at its own height.
  std::vector<Vector3> positions;
  std::vector<uint32_t> indices;
  for (int z = 0; z <= 4; ++z)
    for (int x = 0; x <= 4; ++x) positions.emplace_back(x * 0.5f - 1, unit(rng) * 0.15f, z * 0.5f - 1);
  for (uint32_t z = 0; z < 4; ++z)
    for (uint32_t x = 0; x < 4; ++x) {
      const uint32_t i = z * 5 + x;
      indices.insert(indices.end(), {i, i + 5, i + 1, i + 1, i + 5, i + 6});
    }
  GameObject* ground = engine.Create("Ground");
  auto* mesh = ground->AddComponent<MeshCollider>();
  mesh->SetMesh(positions, indices);
  GameObject* boxVolume = engine.Create("BoxVolume");
  auto* box = boxVolume->AddComponent<BoxCollider>();
  box->size = Vector3(0.5f, 0.35f, 0.35f);
  box->isTrigger = true;
  boxVolume->AddComponent<Rigidbody>()->isKinematic = true;
  boxVolume->AddComponent<Witness>();
  GameObject* capsuleVolume = engine.Create("CapsuleVolume");
  auto* capsule = capsuleVolume->AddComponent<CapsuleCollider>();
  capsule->radius = 0.1f;
  capsule->height = 0.6f;
  capsule->isTrigger = true;
  capsuleVolume->AddComponent<Rigidbody>()->isKinematic = true;
  capsuleVolume->AddComponent<Witness>();
  engine.Steps(1);

  // The triangles as the world built them, in the mesh's frame.
  struct Collect : btTriangleCallback {
    std::vector<std::array<btVector3, 3>> triangles;
    void processTriangle(btVector3* t, int, int) override { triangles.push_back({t[0], t[1], t[2]}); }
  } all;
  const auto* meshShape = static_cast<const btConcaveShape*>(mesh->state()->shape.get());
  meshShape->processAllTriangles(&all, btVector3(-1e4f, -1e4f, -1e4f), btVector3(1e4f, 1e4f, 1e4f));
  ASSERT_EQ(all.triangles.size(), 32u);

  auto randomRotation = [&] { return Math::Normalized(Quaternion(unit(rng), unit(rng), unit(rng), unit(rng))); };
  int agreed = 0, touching = 0;
  for (int trial = 0; trial < 300; ++trial) {
    g_heard.clear();
    for (GameObject* v : {boxVolume, capsuleVolume})
      v->transform()->SetPositionAndRotation(Vector3(unit(rng) * 0.8f, unit(rng) * 0.45f, unit(rng) * 0.8f),
                                             randomRotation());
    engine.Steps(1);
    for (GameObject* v : {boxVolume, capsuleVolume}) {
      bool heard = false;
      for (const Heard& h : g_heard) heard = heard || (h.who == v->name && h.other == "Ground" && h.kind != "exit");
      const Collider* c = v->GetComponent<Collider>();
      const auto* shape = static_cast<const btConvexShape*>(c->state()->shape.get());
      const btTransform inMesh =
          PhysicsDetail::ColliderWorldFrame(mesh).inverseTimes(PhysicsDetail::ColliderWorldFrame(c));
      bool expected = false;
      for (const auto& t : all.triangles) {
        btTriangleShape triangle(t[0], t[1], t[2]);
        triangle.setMargin(meshShape->getMargin());
        btGjkEpaSolver2::sResults r;
        const bool apart = btGjkEpaSolver2::Distance(shape, inMesh, &triangle, btTransform::getIdentity(),
                                                     btTransform::getIdentity().getOrigin() - inMesh.getOrigin(), r);
        expected = expected || !apart || r.distance <= shape->getMargin() + triangle.getMargin();
      }
      EXPECT_EQ(heard, expected) << "trial " << trial << " " << v->name;
      agreed += heard == expected;
      touching += expected;
    }
  }
  EXPECT_GT(touching, 100);
  EXPECT_LT(touching, 500);
  EXPECT_EQ(agreed, 600);
}

}  // namespace

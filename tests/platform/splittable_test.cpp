// The mesh-splitting components: pieces with their own renderer, hull and body, mass shared by
// volume, cut again, cap texture coordinates, and the scheduler that spreads the work.
#include "platform/mesh/splittable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/mesh/mesh_cut.h"
#include "platform/mesh/split_scheduler.h"
#include "platform/mesh/target_uv_mapping.h"
#include "platform/mesh/world_uv_mapping.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "support/headless_engine.h"

namespace {

// The defaults give a unit cube of mass 3 centred at y = 5, so it spans 4.5 to 5.5 in height and a
// piece's expected mass is simply 3 times its volume. The tests name just the fields they change.
struct CrateOptions {
  Vector3 at{0, 5, 0};
  Vector3 scale{1};
  float mass = 3;
  bool gravity = true;
  bool boxCollider = false;  // a crate built with a box collider instead of a hull
};

// Builds an object with all that a split has to carry over: mesh, material, collider, body, UV
// mapping, tag and layer. The tag is also what CountTagged counts, and layer 3 is there to be
// found again on the pieces.
GameObject* Crate(HeadlessEngine& engine, const CrateOptions& o = {}) {
  GameObject* go = engine.Create("Crate");
  go->tag = "Crate";
  go->SetLayer(3);
  go->transform()->SetPosition(o.at);
  go->transform()->SetLocalScale(o.scale);
  go->AddComponent<MeshFilter>()->sharedMesh = Mesh::Primitive(PrimitiveType::Cube);
  go->AddComponent<MeshRenderer>()->SetMaterial(Material::Create("Wood", Color(0.6f, 0.4f, 0.2f)));
  if (o.boxCollider) {
    go->AddComponent<BoxCollider>();
  } else {
    auto* hull = go->AddComponent<MeshCollider>();
    hull->convex = true;
    hull->SetMesh(Mesh::PrimitiveData(PrimitiveType::Cube));
  }
  auto* body = go->AddComponent<Rigidbody>();
  body->mass = o.mass;
  body->useGravity = o.gravity;
  go->AddComponent<Splittable>();
  go->AddComponent<WorldUvMapping>();
  return go;
}

// The box is 1 high and centred at y = -0.5, which puts its top at y = 0; a resting piece of
// height 1 therefore has its centre at y = 0.5.
void Floor(HeadlessEngine& engine) {
  GameObject* floor = engine.Create("Floor");
  floor->transform()->SetPosition(Vector3(0, -0.5f, 0));
  floor->AddComponent<BoxCollider>()->size = Vector3(40, 1, 40);
}

// Multiplies the volume of the mesh in local space by the product of the scale factors: a unit
// cube scaled (2, 1, 1) gives 2. The absolute value keeps a mirrored scale from giving a negative
// volume. The piece must have a MeshFilter with a mesh.
float WorldVolume(GameObject* piece) {
  const Vector3 s = piece->transform()->lossyScale();
  return Volume(piece->GetComponent<MeshFilter>()->sharedMesh->data()) * std::abs(s.x * s.y * s.z);
}

// Each piece must have a Rigidbody, as the pointer is used unchecked; an empty list gives 0.
float MassOf(const std::vector<GameObject*>& pieces) {
  float m = 0;
  for (GameObject* p : pieces) m += p->GetComponent<Rigidbody>()->mass;
  return m;
}

// Skips objects that are no longer alive, so a destroyed crate does not count even while the scene
// still lists it.
int CountTagged(HeadlessEngine& engine, const std::string& tag) {
  int n = 0;
  for (auto& o : engine.scene()->objects())
    if (o->IsAlive() && o->tag == tag) ++n;
  return n;
}

// Fetches the component so that a test can write Split(crate)->Split(planes); the result is null
// for an object without a Splittable.
Splittable* Split(GameObject* go) { return go->GetComponent<Splittable>(); }

TEST(Splittable, CutsIntoTwoCompletePiecesWithTheMassSharedByVolumeAndTheyFall) {
  HeadlessEngine engine;
  Floor(engine);
  GameObject* crate = Crate(engine, {.boxCollider = true});
  engine.Steps(1);
  // The crate spans x = -0.5 to 0.5, so the plane at x = 0.2 leaves 0.5 - 0.2 = 0.3 on the side of
  // the normal and 0.7 on the other. The original object is reused as the first piece, and only
  // the second is new.
  const std::vector<GameObject*> pieces = Split(crate)->Split({CutPlane{{1, 0, 0}, {0.2f, 5, 0}}});
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], crate);
  const float side[] = {0.3f, 0.7f};  // the side the normal points to comes first
  for (size_t i = 0; i < 2; ++i) {
    GameObject* p = pieces[i];
    SCOPED_TRACE(i);
    EXPECT_NEAR(WorldVolume(p), side[i], 1e-4);
    EXPECT_NEAR(p->GetComponent<Rigidbody>()->mass, 3 * side[i], 1e-4);
    auto* hull = p->GetComponent<MeshCollider>();
    ASSERT_TRUE(hull);
    EXPECT_TRUE(hull->convex);
    EXPECT_FALSE(hull->positions().empty());
    // The hull takes over from the box collider, which may be gone or merely disabled; left
    // active, it would still have the size of the uncut crate.
    EXPECT_FALSE(p->GetComponent<BoxCollider>() && p->GetComponent<BoxCollider>()->enabled());
    ASSERT_TRUE(p->GetComponent<MeshRenderer>());
    EXPECT_EQ(p->GetComponent<MeshRenderer>()->sharedMaterial()->name, "Wood");
    EXPECT_TRUE(p->GetComponent<Splittable>());
    EXPECT_TRUE(p->GetComponent<WorldUvMapping>());
    EXPECT_EQ(p->tag, "Crate");
    EXPECT_EQ(p->layer(), 3);
  }
  // Each piece is placed at its own middle along x: (0.2 + 0.5) / 2 = 0.35 and (-0.5 + 0.2) / 2 =
  // -0.15.
  EXPECT_NEAR(pieces[0]->transform()->position().x, 0.35f, 1e-4);
  EXPECT_NEAR(pieces[1]->transform()->position().x, -0.15f, 1e-4);
  // The shared primitive is not touched.
  EXPECT_EQ(Mesh::Primitive(PrimitiveType::Cube)->vertexCount(), MeshData::Box().VertexCount());

  engine.RunSeconds(3, 0.02f);
  for (GameObject* p : pieces) {
    EXPECT_NEAR(p->transform()->position().y, 0.5f, 0.05f) << p->name;  // on the floor
    EXPECT_LT(Math::Magnitude(p->GetComponent<Rigidbody>()->velocity()), 0.1f);
  }
}

TEST(Splittable, APlaneListCutsEveryPieceAndAPieceCanBeCutAgain) {
  HeadlessEngine engine;
  GameObject* crate = Crate(engine, {.gravity = false});
  engine.Steps(1);
  // The second plane cuts both halves left by the first, which gives four pieces of volume 0.25
  // and mass 3 * 0.25 = 0.75.
  const auto quarters = Split(crate)->Split({CutPlane{{1, 0, 0}, {0, 5, 0}}, CutPlane{{0, 0, 1}, {0, 5, 0}}});
  ASSERT_EQ(quarters.size(), 4u);
  for (GameObject* q : quarters) {
    EXPECT_NEAR(WorldVolume(q), 0.25f, 1e-4);
    EXPECT_NEAR(q->GetComponent<Rigidbody>()->mass, 0.75f, 1e-4);
  }
  engine.Steps(2);
  // Counts on the quarter still being at height 5, hence no gravity in this test. The part above y
  // = 5.1 is 5.5 - 5.1 = 0.4 high, so its volume is 0.25 * 0.4 = 0.1.
  const auto eighths = Split(quarters[2])->Split({CutPlane{{0, 1, 0}, {0, 5.1f, 0}}});
  ASSERT_EQ(eighths.size(), 2u);
  EXPECT_EQ(eighths[0], quarters[2]);
  EXPECT_NEAR(MassOf(eighths), 0.75f, 1e-4);
  EXPECT_NEAR(WorldVolume(eighths[0]), 0.25f * 0.4f, 1e-4);
  // Cutting one of the four quarters adds a single object, because the quarter itself lives on as
  // the first piece.
  EXPECT_EQ(CountTagged(engine, "Crate"), 5);
}

TEST(Splittable, ScaledObjectsAreCutWhereTheWorldPlaneLies) {
  HeadlessEngine engine;
  GameObject* crate = Crate(engine, {.at = Vector3(0), .scale = Vector3(2, 1, 1), .gravity = false});
  const auto pieces = Split(crate)->Split({CutPlane{{1, 1, 0}, {0.5f, 0, 0}}});
  ASSERT_EQ(pieces.size(), 2u);
  float total = 0;
  for (GameObject* p : pieces) total += WorldVolume(p);
  EXPECT_NEAR(total, 2, 1e-4);
  // x + y >= 0.5 in the 2 x 1 x 1 box: a prism on the triangle (0, 0.5), (1, 0.5), (1, -0.5).
  EXPECT_NEAR(WorldVolume(pieces[0]), 0.5f, 1e-3);
  // Volumes alone could match with a wrongly tilted cut, so each vertex is also taken back to
  // world space and tested against the plane.
  for (const Vector3& v : pieces[0]->GetComponent<MeshFilter>()->sharedMesh->vertices()) {
    const Vector3 w = pieces[0]->transform()->TransformPoint(v);
    EXPECT_GE(w.x + w.y, 0.5f - 1e-4f);
  }
}

TEST(Splittable, PlanesThatMissRepeatOrAreMalformedCutNothing) {
  HeadlessEngine engine;
  engine.Quiet();
  GameObject* crate = Crate(engine, {.gravity = false});
  // The crate ends at x = 0.5, so a plane at x = 2 misses it. An empty result means nothing was
  // cut; the uncut crate is not returned.
  EXPECT_TRUE(Split(crate)->Split({CutPlane{{1, 0, 0}, {2, 5, 0}}}).empty());
  EXPECT_TRUE(Split(crate)->Split({CutPlane{{0, 0, 0}, {0, 5, 0}}}).empty());
  EXPECT_TRUE(engine.LogContains("non-zero normal"));
  EXPECT_TRUE(Split(crate)->Split({CutPlane{{1, 0, 0}, {NAN, 5, 0}}}).empty());
  EXPECT_TRUE(Split(crate)->Split({}).empty());
  EXPECT_EQ(CountTagged(engine, "Crate"), 1);

  // The same swipe plane again: the piece only touches it, no sliver is made.
  ASSERT_EQ(Split(crate)->Split({CutPlane{{0.3f, 1, 0}, {0, 5.2f, 0}}}).size(), 2u);
  // No engine step runs in between, so the piece still lies exactly against the plane. Negating
  // the normal, as in the next check, describes the same plane from the other side.
  EXPECT_TRUE(Split(crate)->Split({CutPlane{{0.3f, 1, 0}, {0, 5.2f, 0}}}).empty());
  EXPECT_TRUE(Split(crate)->Split({CutPlane{{-0.3f, -1, 0}, {0, 5.2f, 0}}}).empty());
  EXPECT_EQ(CountTagged(engine, "Crate"), 2);
}

// The plain object bears the crate tag but has no Splittable, so the counts below include it: 2
// means the crate is still whole, 3 that it was cut once.
TEST(Splittable, SplitRequestsReachOnlyObjectsThatCanBeSplit) {
  HeadlessEngine engine;
  GameObject* plain = engine.Create("Plain");
  plain->tag = "Crate";
  plain->AddComponent<MeshFilter>()->sharedMesh = Mesh::Primitive(PrimitiveType::Cube);
  plain->AddComponent<BoxCollider>();
  const size_t before = engine.scene()->objects().size();
  // Neither an object without the component nor a null one is an error for SendSplit; both
  // requests are simply dropped.
  Splittable::SendSplit(plain, {CutPlane{{1, 0, 0}, {0, 0, 0}}});
  Splittable::SendSplit(nullptr, {CutPlane{{1, 0, 0}, {0, 0, 0}}});
  EXPECT_EQ(engine.scene()->objects().size(), before);
  EXPECT_EQ(plain->GetComponent<MeshFilter>()->sharedMesh, Mesh::Primitive(PrimitiveType::Cube));

  GameObject* crate = Crate(engine);
  // A disabled component ignores the request and does not keep it for later: after enabling, one
  // new request adds exactly one piece.
  Split(crate)->SetEnabled(false);
  Splittable::SendSplit(crate, {CutPlane{{1, 0, 0}, {0, 5, 0}}});
  EXPECT_EQ(CountTagged(engine, "Crate"), 2);
  Split(crate)->SetEnabled(true);
  Splittable::SendSplit(crate, {CutPlane{{1, 0, 0}, {0, 5, 0}}});
  EXPECT_EQ(CountTagged(engine, "Crate"), 3);
}

TEST(Splittable, CutFacesTakeTheirUvsFromTheMappingComponent) {
  for (const bool target : {false, true}) {
    SCOPED_TRACE(target ? "target" : "world");
    HeadlessEngine engine;
    GameObject* crate = Crate(engine, {.gravity = false});
    GameObject* frame = engine.Create("Frame");
    // Offset in both y and z, the two axes the expected coordinates use, so a mapping that ignored
    // the target would fail.
    frame->transform()->SetPosition(Vector3(0, 10, 3));
    if (target) {
      Destroy(crate->GetComponent<WorldUvMapping>());  // look-ups skip it from now on
      auto* m = crate->AddComponent<TargetUvMapping>();
      m->target = frame;
      m->scale = 2;
    } else {
      crate->GetComponent<WorldUvMapping>()->scale = 2;
    }
    const Vector3 origin = target ? frame->transform()->position() : Vector3(0);
    const auto pieces = Split(crate)->Split({CutPlane{{1, 0, 0}, {0.2f, 5, 0}}});
    ASSERT_EQ(pieces.size(), 2u);
    int capVertices = 0;
    for (GameObject* p : pieces) {
      const MeshData& m = p->GetComponent<MeshFilter>()->sharedMesh->data();
      ASSERT_EQ(m.uvs.size(), m.positions.size());
      for (size_t i = 0; i < m.positions.size(); ++i) {
        const Vector3 w = p->transform()->TransformPoint(m.positions[i]);
        // Cap vertices: on the cut, facing along it (the side faces' new edge keeps its uvs).
        if (std::abs(w.x - 0.2f) > 1e-4f || std::abs(m.normals[i].x) < 0.99f) continue;
        ++capVertices;
        // The cut faces along x, so u follows z and v follows y. For a cap corner at y = 5.5, z =
        // 0.5, world mapping gives (0.5 * 2, 5.5 * 2) = (1, 11); relative to the frame it is ((0.5
        // - 3) * 2, (5.5 - 10) * 2) = (-5, -9).
        const Vector3 rel = w - origin;
        EXPECT_NEAR(m.uvs[i].x, rel.z * 2, 1e-3);
        EXPECT_NEAR(m.uvs[i].y, rel.y * 2, 1e-3);
      }
    }
    // Guards against a loop that skipped everything: a cap needs at least three vertices, and
    // there are two caps.
    EXPECT_GE(capVertices, 6);
    EXPECT_TRUE(pieces[1]->GetComponent<UvMapping>());
  }
}

TEST(Splittable, PiecesKeepTheMotionAndTheHookDressesEveryNewPiece) {
  HeadlessEngine engine;
  GameObject* crate = Crate(engine, {.gravity = false});
  std::vector<std::pair<GameObject*, GameObject*>> dressed;
  Split(crate)->onPiece = [&](GameObject* piece, GameObject* from) { dressed.emplace_back(piece, from); };
  // Without a push apart, the velocity checked below is just what the pieces took over from the
  // crate.
  Split(crate)->separationSpeed = 0;
  engine.Steps(1);
  crate->GetComponent<Rigidbody>()->SetVelocity(Vector3(2, 0, 0));
  const auto pieces = Split(crate)->Split({CutPlane{{0, 1, 0}, {0, 5, 0}}});
  ASSERT_EQ(pieces.size(), 2u);
  // The hook runs for the new piece with its source as second argument, and not for the crate,
  // which already has its own set-up.
  ASSERT_EQ(dressed.size(), 1u);
  EXPECT_EQ(dressed[0], std::make_pair(pieces[1], crate));
  engine.Steps(10);
  for (GameObject* p : pieces) EXPECT_NEAR(p->GetComponent<Rigidbody>()->velocity().x, 2, 0.05f);

  // This piece was itself new, and the hook was set on the crate alone, so a second call shows
  // that the hook is handed on to pieces. The lower half spans y = 4.5 to 5, hence 4.75.
  const auto again = Split(pieces[1])->Split({CutPlane{{1, 0, 0}, {0.3f, 4.75f, 0}}});
  ASSERT_EQ(again.size(), 2u);
  ASSERT_EQ(dressed.size(), 2u);
  EXPECT_EQ(dressed[1], std::make_pair(again[1], pieces[1]));
}

TEST(Splittable, ARoundPieceGetsAHullOfItsOutermostPointsOnly) {
  HeadlessEngine engine;
  Floor(engine);
  GameObject* ball = Crate(engine, {.at = Vector3(0, 3, 0)});
  // Replaces just the visible mesh; the collider still holds the cube's points, so a correct hull
  // for the pieces has to come from the mesh being cut.
  ball->GetComponent<MeshFilter>()->sharedMesh = Mesh::Primitive(PrimitiveType::Sphere);
  const auto pieces = Split(ball)->Split({CutPlane{{0, 0, 1}, {0, 3, 0.1f}}});
  ASSERT_EQ(pieces.size(), 2u);
  for (GameObject* p : pieces) {
    const auto& hull = p->GetComponent<MeshCollider>()->positions();
    const MeshData& mesh = p->GetComponent<MeshFilter>()->sharedMesh->data();
    ASSERT_GT(mesh.VertexCount(), 200u);
    EXPECT_LE(hull.size(), 64u);
    EXPECT_GE(hull.size(), 40u);
    const MeshBounds b = ComputeBounds(mesh);
    Vector3 lo(1e9f), hi(-1e9f);
    for (const Vector3& q : hull) {
      // Compares exactly: hull points must be picked from the mesh's vertices, not computed anew.
      EXPECT_NE(std::find(mesh.positions.begin(), mesh.positions.end(), q), mesh.positions.end());
      lo = glm::min(lo, q);
      hi = glm::max(hi, q);
    }
    // With at most 64 points chosen from over 200, the hull may lose a little of the shape, but no
    // more than 0.06 at either corner of its bounds.
    EXPECT_LT(Math::Distance(lo, b.min), 0.06f);
    EXPECT_LT(Math::Distance(hi, b.max), 0.06f);
  }
  // Both halves land on the floor (they may still rock on their domes).
  engine.RunSeconds(3, 0.02f);
  for (GameObject* p : pieces) {
    EXPECT_GT(p->transform()->position().y, 0.05f);
    EXPECT_LT(p->transform()->position().y, 0.5f);
  }
}

// Tasks run in the order they were queued, one per frame until tasksPerFrame is raised. Each cut
// adds one tagged object, so the counts show which tasks have run.
TEST(SplitScheduler, RunsItsTasksAFewPerFrameAndDropsVanishedTargets) {
  HeadlessEngine engine;
  auto* scheduler = engine.Create("Scheduler")->AddComponent<SplitScheduler>();
  std::vector<GameObject*> crates;
  // Placed 3 apart with a width of 1, so the crates do not touch one another.
  for (int i = 0; i < 4; ++i) crates.push_back(Crate(engine, {.at = Vector3(i * 3.f, 5, 0), .gravity = false}));
  engine.Steps(1);
  for (GameObject* c : crates)
    scheduler->Enqueue(c, {CutPlane{{1, 0, 0}, c->transform()->position()}});
  engine.Quiet();
  // Refused at once with a log line, so the queue still holds just the four crates.
  scheduler->Enqueue(nullptr, {});
  EXPECT_TRUE(engine.LogContains("without a target"));
  EXPECT_EQ(scheduler->pendingCount(), 4u);
  Destroy(crates[1]);
  engine.Steps(1);  // crate 0 cut, crate 1 gone
  // Destroying a crate leaves three, and cutting crate 0 makes it four.
  EXPECT_EQ(CountTagged(engine, "Crate"), 4);
  engine.Steps(1);  // the vanished target costs no turn: crate 2 is cut
  EXPECT_EQ(CountTagged(engine, "Crate"), 5);
  EXPECT_EQ(scheduler->pendingCount(), 1u);
  // A limit above the number of waiting tasks is fine: the last crate is cut and the queue is
  // empty.
  scheduler->tasksPerFrame = 5;
  engine.Steps(1);
  EXPECT_EQ(CountTagged(engine, "Crate"), 6);
  EXPECT_EQ(scheduler->pendingCount(), 0u);
}

}  // namespace

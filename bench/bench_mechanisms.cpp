// Cost of the two mesh-heavy props: one physics step of an active clay prop (2,000 vertices:
// springs, normals, the drawn mesh and the collision mesh rebuilt), against the same scene with
// the clay idle; and one cut of a 1,000-triangle mesh, the bare plane cut and the whole split
// component (pieces with their renderer, hull and body).
#include <benchmark/benchmark.h>

#include "mechanisms/clay_deformation.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/mesh/mesh_cut.h"
#include "platform/mesh/splittable.h"
#include "platform/mesh/world_uv_mapping.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene.h"

namespace {

// 49 x 41 = 2009 vertices.
MeshData ClayMesh() { return MeshData::Sphere(0.5f, 48, 40); }
// 25 segments x 21 rings: two triangles a cell, one in each pole row: 1000 triangles.
MeshData CutMeshData() { return MeshData::Sphere(0.5f, 25, 21); }

void StartEngine(const char* scene) {
  Debug::SetEcho(false);
  Engine::Init({true, 1, ""});
  SceneManager::Register(scene, [](Scene&) {});
  SceneManager::LoadSceneNow(scene);
}

// A kinematic clay ball on a floor with a dynamic ball resting on it; active keeps the
// simulation running for the whole measurement.
void ClayStep(benchmark::State& state, bool active) {
  StartEngine("BenchClay");
  GameObject* floor = NewGameObject("Floor");
  floor->transform()->SetPosition(Vector3(0, -0.5f, 0));
  floor->AddComponent<BoxCollider>()->size = Vector3(20, 1, 20);
  ClayDeformation* clay;
  {
    BuildScope scope;
    GameObject* go = NewGameObject("Clay");
    go->transform()->SetPosition(Vector3(0, 1, 0));
    const MeshData mesh = ClayMesh();
    go->AddComponent<MeshFilter>()->sharedMesh = Mesh::Create(mesh, "Clay");
    go->AddComponent<MeshRenderer>();
    go->AddComponent<MeshCollider>()->SetMesh(mesh);
    go->AddComponent<Rigidbody>()->isKinematic = true;
    clay = go->AddComponent<ClayDeformation>();
  }
  GameObject* ball = NewGameObject("Ball");
  ball->transform()->SetPosition(Vector3(0.1f, 1.7f, 0));
  ball->AddComponent<SphereCollider>()->radius = 0.2f;
  ball->AddComponent<Rigidbody>();
  Engine::Frame(0.02);
  state.counters["vertices"] = static_cast<double>(clay->verticesCount);
  for (auto _ : state) {
    if (active) {
      clay->ifStop = true;
      clay->force = 6;
      clay->point = Vector3(0, 0.6f, 0);
    }
    Engine::Frame(0.02);  // one physics step, then Update
  }
  Engine::Shutdown();
}

void BM_ClayStepActive(benchmark::State& state) { ClayStep(state, true); }
void BM_ClayStepIdle(benchmark::State& state) { ClayStep(state, false); }

// The clay component's own work for one step, without the physics world's shape rebuild.
void BM_ClayComponentWork(benchmark::State& state) {
  StartEngine("BenchClayWork");
  ClayDeformation* clay;
  {
    BuildScope scope;
    GameObject* go = NewGameObject("Clay");
    const MeshData mesh = ClayMesh();
    go->AddComponent<MeshFilter>()->sharedMesh = Mesh::Create(mesh, "Clay");
    go->AddComponent<MeshCollider>()->SetMesh(mesh);
    go->AddComponent<Rigidbody>()->isKinematic = true;
    clay = go->AddComponent<ClayDeformation>();
  }
  Engine::Frame(0.02);
  clay->force = 6;
  clay->point = Vector3(0, 0.6f, 0);
  for (auto _ : state) {
    clay->Deformation(0.02f);
    clay->ComputationSpeed(0.02f);
  }
  Engine::Shutdown();
}

void BM_CutPlane1000Triangles(benchmark::State& state) {
  const MeshData mesh = CutMeshData();
  state.counters["triangles"] = static_cast<double>(mesh.TriangleCount());
  for (auto _ : state) {
    auto pieces = SplitByPlane(mesh, Vector3(0.05f, 0.02f, 0), Math::Normalize(Vector3(1, 0.3f, 0.2f)));
    benchmark::DoNotOptimize(pieces);
  }
}

// Splittable::Split on a fresh object each time: the cut, both pieces' meshes, hull colliders,
// bodies and copies of the components.
void BM_SplitComponent1000Triangles(benchmark::State& state) {
  StartEngine("BenchSplit");
  const auto mesh = Mesh::Create(CutMeshData(), "Sphere1000");
  for (auto _ : state) {
    state.PauseTiming();
    GameObject* go = NewGameObject("Target");
    go->AddComponent<MeshFilter>()->sharedMesh = mesh;
    go->AddComponent<MeshRenderer>();
    go->AddComponent<MeshCollider>()->convex = true;
    go->AddComponent<Rigidbody>()->useGravity = false;
    auto* split = go->AddComponent<Splittable>();
    go->AddComponent<WorldUvMapping>();
    state.ResumeTiming();
    auto pieces = split->Split({CutPlane{Math::Normalize(Vector3(1, 0.3f, 0.2f)), Vector3(0.05f, 0.02f, 0)}});
    benchmark::DoNotOptimize(pieces);
    state.PauseTiming();
    for (GameObject* p : pieces) Destroy(p);
    Engine::Frame(0.02);
    state.ResumeTiming();
  }
  Engine::Shutdown();
}

}  // namespace

BENCHMARK(BM_ClayStepActive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClayStepIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClayComponentWork)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CutPlane1000Triangles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitComponent1000Triangles)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

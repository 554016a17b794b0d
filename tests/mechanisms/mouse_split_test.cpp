// The swipe cut, driven through the pointer input and a real camera, ray casts and crates.
#include "mechanisms/mouse_split.h"

#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "platform/mesh/split_scheduler.h"
#include "platform/mesh/splittable.h"
#include "platform/mesh/world_uv_mapping.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "support/headless_engine.h"

namespace {

class MouseSplitTest : public HeadlessEngineTest {
 protected:
  void SetUp() override {
    InputState::Reset();
    GameObject* eye = engine.Create("MainCamera");
    eye->tag = "MainCamera";
    eye->transform()->SetPosition(Vector3(0, 0, -10));
    camera = eye->AddComponent<Camera>();
  }
  void TearDown() override { InputState::Reset(); }

  // A floating 1 m crate at x on the camera's axis height; eligible unless told otherwise.
  GameObject* Crate(float x, float mass = 2, bool withMouseSplit = true, const std::string& name = "Crate") {
    GameObject* go = engine.Create(name);
    go->tag = "Crate";
    go->transform()->SetPosition(Vector3(x, 0, 0));
    go->AddComponent<MeshFilter>()->sharedMesh = Mesh::Primitive(PrimitiveType::Cube);
    go->AddComponent<MeshRenderer>();
    auto* hull = go->AddComponent<MeshCollider>();
    hull->convex = true;
    hull->SetMesh(Mesh::PrimitiveData(PrimitiveType::Cube));
    auto* body = go->AddComponent<Rigidbody>();
    body->mass = mass;
    body->useGravity = false;
    go->AddComponent<Splittable>();
    go->AddComponent<WorldUvMapping>();
    if (withMouseSplit) go->AddComponent<MouseSplit>();
    return go;
  }

  Vector3 Screen(const Vector3& world) const { return camera->WorldToScreenPoint(world); }
  Vector3 Screen(float x, float y = 0) const { return Screen(Vector3(x, y, -0.5f)); }

  void Frame(const std::function<void()>& feed) {
    InputState::BeginFrame();
    if (feed) feed();
    engine.Steps(1);
  }
  void Press(const Vector3& p) {
    Frame([&] {
      InputState::OnMouseMove(Vector2(p));
      InputState::OnMouseButton(0, true);
    });
  }
  void Drag(const Vector3& p) {
    Frame([&] { InputState::OnMouseMove(Vector2(p)); });
  }
  void Release(const Vector3& p) {
    Frame([&] {
      InputState::OnMouseMove(Vector2(p));
      InputState::OnMouseButton(0, false);
    });
  }
  // Pressed at from, dragged over the midpoint, released at to.
  void Swipe(const Vector3& from, const Vector3& to) {
    Press(from);
    Drag((from + to) * 0.5f);
    Drag(to);
    Release(to);
  }

  int Crates() const {
    int n = 0;
    for (auto& o : engine.scene()->objects())
      if (o->IsAlive() && o->tag == "Crate") ++n;
    return n;
  }
  bool WasCut(GameObject* crate) const {
    return crate->GetComponent<MeshFilter>()->sharedMesh != Mesh::Primitive(PrimitiveType::Cube);
  }

  Camera* camera = nullptr;
};

TEST_F(MouseSplitTest, ASwipeThatNeverHoversAnEligibleObjectCutsNothing) {
  GameObject* crate = Crate(0);
  MouseSplit* tool = crate->GetComponent<MouseSplit>();
  engine.Steps(1);
  // Held over empty space, then released on the far side: the samples cross the crate.
  Press(Screen(-5));
  Drag(Screen(-4));
  EXPECT_FALSE(tool->started);
  Release(Screen(5));
  EXPECT_FALSE(WasCut(crate));
  EXPECT_EQ(Crates(), 1);
}

TEST_F(MouseSplitTest, TheHoverNeedsMassSplitterToolAndMapping) {
  struct Case {
    const char* name;
    float mass;
    bool toolOnTarget;
    bool starts;
  };
  const Case cases[] = {
      {"mass 0.5", 0.5f, true, false},
      {"mass 1", 1, true, true},
      {"no MouseSplit on the object", 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* target = Crate(0, c.mass, c.toolOnTarget, c.name);
    MouseSplit* tool = engine.Create("Tool")->AddComponent<MouseSplit>();
    engine.Steps(1);
    Press(Screen(0));
    EXPECT_EQ(tool->obj.Get(), target);
    EXPECT_EQ(tool->started, c.starts);
    Release(Screen(0));  // a tap: no line, nothing to cut
    EXPECT_FALSE(tool->started);
    EXPECT_FALSE(WasCut(target));
    Destroy(target);
    Destroy(tool->gameObject());
    engine.Steps(1);
  }
}

TEST_F(MouseSplitTest, SamplesAtFifthsCutWhatTheyHitButNeverAtTheReleasePoint) {
  GameObject* first = Crate(-6);
  GameObject* atFourFifths = Crate(3.6f, 2, false);
  GameObject* atRelease = Crate(6, 2, false);
  // Only the first crate's tool works here, so each sample sends one request.
  engine.Steps(1);
  Press(Screen(-6));
  Drag(Screen(0));
  Release(Screen(6));
  EXPECT_TRUE(WasCut(first));
  EXPECT_TRUE(WasCut(atFourFifths));
  EXPECT_FALSE(WasCut(atRelease));
  EXPECT_EQ(Crates(), 5);
  EXPECT_FALSE(first->GetComponent<MouseSplit>()->started);
}

TEST_F(MouseSplitTest, WithASchedulerEachHittingSampleQueuesOnePlane) {
  GameObject* first = Crate(-6);
  GameObject* middle = Crate(-1.2f, 2, false);
  auto* scheduler = engine.Create("Scheduler")->AddComponent<SplitScheduler>();
  scheduler->SetEnabled(false);  // hold the queue to look at it
  first->GetComponent<MouseSplit>()->scheduler = scheduler;
  engine.Steps(1);
  Press(Screen(-6));
  Release(Screen(6));  // samples at x = -6, -3.6, -1.2, 1.2, 3.6: two hit

  const auto& tasks = scheduler->tasks();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].target.Get(), first);
  EXPECT_EQ(tasks[1].target.Get(), middle);
  for (const auto& task : tasks) {
    ASSERT_EQ(task.planes.size(), 1u);
    const CutPlane& plane = task.planes[0];
    // A horizontal swipe seen straight on cuts along a horizontal plane through the hit point.
    EXPECT_NEAR(std::abs(plane.normal.y), 1, 1e-4);
    EXPECT_NEAR(Math::Magnitude(plane.normal), 1, 1e-5);
    EXPECT_NEAR(plane.point.z, -0.5f, 1e-3);  // on the crate's face
  }
  EXPECT_NEAR(tasks[1].planes[0].point.x, -1.2f, 0.02f);  // the 2/5 sample
  EXPECT_FALSE(WasCut(first));

  scheduler->SetEnabled(true);
  Frame(nullptr);
  EXPECT_TRUE(WasCut(first));
  EXPECT_FALSE(WasCut(middle));
  Frame(nullptr);
  EXPECT_TRUE(WasCut(middle));
}

TEST_F(MouseSplitTest, APieceCanBeSwipedAgain) {
  GameObject* crate = Crate(0);
  crate->GetComponent<Splittable>()->onPiece = [](GameObject* piece, GameObject*) {
    piece->AddComponent<MouseSplit>();
  };
  crate->GetComponent<Splittable>()->separationSpeed = 0;
  engine.Steps(1);
  Swipe(Screen(-1, 0.2f), Screen(1, 0.2f));  // cuts off the top 0.3 m
  ASSERT_EQ(Crates(), 2);
  engine.Steps(2);
  // Now a vertical swipe through the lower piece, starting over it.
  Swipe(Screen(-0.2f, -0.4f), Screen(-0.2f, 0.6f));
  EXPECT_GE(Crates(), 4);
}

TEST_F(MouseSplitTest, WithoutAMainCameraNothingHappens) {
  GameObject* crate = Crate(0);
  const Vector3 from = Screen(-1), to = Screen(1);
  camera->SetEnabled(false);
  engine.Steps(1);
  Swipe(from, to);
  EXPECT_FALSE(crate->GetComponent<MouseSplit>()->started);
  EXPECT_FALSE(WasCut(crate));
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace {

struct Probe : Component {
  int value = 0;
  int seenInAwake = -1;
  std::vector<std::string>* calls = nullptr;
  void Log(const char* s) {
    if (calls) calls->push_back(s);
  }
  void Awake() override {
    seenInAwake = value;
    Log("Awake");
  }
  void OnEnable() override { Log("OnEnable"); }
  void Start() override { Log("Start"); }
  void FixedUpdate() override { Log("FixedUpdate"); }
  void Update() override { Log("Update"); }
  void LateUpdate() override { Log("LateUpdate"); }
  void OnDisable() override { Log("OnDisable"); }
  void OnDestroy() override { Log("OnDestroy"); }
};

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Init({true, 7, ""});
    SceneManager::Register("CoreA", [](Scene& s) { s.CreateGameObject("A"); });
    SceneManager::Register("CoreB", [](Scene& s) { s.CreateGameObject("B"); });
    ASSERT_TRUE(SceneManager::LoadSceneNow("CoreA"));
    Debug::ClearLog();
    Debug::SetEcho(false);
  }
  void TearDown() override {
    Engine::Shutdown();
    Debug::SetEcho(true);
  }
  void Frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) Engine::Frame(dt);
  }
  static bool Logged(const std::string& s) {
    auto& l = Debug::Lines();
    return std::find(l.begin(), l.end(), s) != l.end();
  }
};

TEST(MathTest, EulerAppliesZThenXThenY) {
  // Adding yaw turns about the world vertical whatever the pitch.
  const Quaternion q = Math::Euler(30, 90, 0);
  const Vector3 f = q * Math::Forward();
  EXPECT_NEAR(f.x, std::cos(30 * Math::kDeg2Rad), 1e-5);
  EXPECT_NEAR(f.y, -std::sin(30 * Math::kDeg2Rad), 1e-5);
  EXPECT_NEAR((Math::Euler(0, 90, 0) * Math::Forward()).x, 1, 1e-6);  // +Y yaw turns forward to the right
  for (Vector3 e : {Vector3(10, 20, 30), Vector3(80, 300, 5), Vector3(350, 0, 180)}) {
    const Quaternion a = Math::Euler(e);
    EXPECT_LT(Math::Angle(a, Math::Euler(Math::EulerAngles(a))), 0.05f) << e.x << " " << e.y << " " << e.z;
  }
}

TEST(MathTest, LookFromToAndZeroQuaternion) {
  const Quaternion l = Math::LookRotation(Vector3(1, 0, 0));
  EXPECT_TRUE(Math::ApproxEqual(l * Math::Forward(), Vector3(1, 0, 0)));
  EXPECT_TRUE(Math::ApproxEqual(l * Math::Up(), Vector3(0, 1, 0)));
  EXPECT_TRUE(Math::ApproxEqual(Math::LookRotation(Vector3(0, 1, 0)) * Math::Forward(), Vector3(0, 1, 0)));
  const Quaternion ft = Math::FromToRotation(Vector3(0, 0, 1), Vector3(0, 0, -1));
  EXPECT_TRUE(Math::ApproxEqual(ft * Vector3(0, 0, 1), Vector3(0, 0, -1)));
  EXPECT_NEAR(Math::Angle(Math::Identity(), Math::Euler(0, 90, 0)), 90, 1e-3);
  EXPECT_EQ(Math::Normalized(Quaternion(0, 0, 0, 0)), Math::Identity());
}

TEST_F(CoreTest, TransformHierarchyKeepsWorldPoseOnReparent) {
  Scene* s = SceneManager::GetActiveScene();
  GameObject* p = s->CreateGameObject("P");
  p->transform()->SetPosition({1, 2, 3});
  p->transform()->SetRotation(Math::Euler(0, 90, 0));
  GameObject* c = s->CreateGameObject("C", p->transform());
  c->transform()->SetLocalPosition({0, 0, 1});
  EXPECT_TRUE(Math::ApproxEqual(c->transform()->position(), Vector3(2, 2, 3)));
  c->transform()->SetParent(nullptr);
  EXPECT_TRUE(Math::ApproxEqual(c->transform()->position(), Vector3(2, 2, 3)));
  EXPECT_LT(Math::Angle(c->transform()->rotation(), Math::Euler(0, 90, 0)), 0.01f);
  c->transform()->SetParent(p->transform());
  EXPECT_TRUE(Math::ApproxEqual(c->transform()->localPosition(), Vector3(0, 0, 1)));
  EXPECT_EQ(p->transform()->Find("C"), c->transform());
  const auto v = c->transform()->version();
  p->transform()->Translate({0, 1, 0});
  EXPECT_GT(c->transform()->version(), v);  // a parent's move counts as the child's
}

TEST_F(CoreTest, LifecycleOrderAndDeferredAwake) {
  std::vector<std::string> calls;
  Probe* probe = nullptr;
  {
    BuildScope scope;
    GameObject* go = NewGameObject("X");
    probe = go->AddComponent<Probe>();
    probe->calls = &calls;
    probe->value = 5;  // designer value set after AddComponent
    EXPECT_TRUE(calls.empty());
  }
  EXPECT_EQ(probe->seenInAwake, 5);
  Frames(1, 0.02);
  EXPECT_EQ(calls, (std::vector<std::string>{"Awake", "OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate"}));
  calls.clear();
  probe->gameObject()->SetActive(false);
  Frames(1);
  Destroy(probe->gameObject());
  Frames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"OnDisable", "OnDestroy"}));
}

TEST_F(CoreTest, InactiveObjectAwakesOnFirstActivation) {
  GameObject* go;
  Probe* probe;
  {
    BuildScope scope;
    go = NewGameObject("Sleeper");
    go->SetActive(false);
    probe = go->AddComponent<Probe>();
  }
  Frames(2);
  EXPECT_EQ(probe->seenInAwake, -1);
  EXPECT_EQ(GameObject::Find("Sleeper"), nullptr);  // inactive objects are not found
  go->SetActive(true);
  EXPECT_EQ(probe->seenInAwake, 0);
  EXPECT_EQ(GameObject::Find("Sleeper"), go);
}

TEST_F(CoreTest, RefsReadNoneAfterDestroyAndChildrenGoToo) {
  GameObject* parent = NewGameObject("Parent");
  GameObject* child = NewGameObject("Child", parent->transform());
  Ref<GameObject> rp(parent), rc(child);
  Ref<Probe> comp(child->AddComponent<Probe>());
  Destroy(parent);
  EXPECT_TRUE(rp);  // deferred to the end of the frame
  Frames(1);
  EXPECT_FALSE(rp);
  EXPECT_FALSE(rc);
  EXPECT_FALSE(comp);
  GameObject* later = NewGameObject("Later");
  Ref<GameObject> rl(later);
  Destroy(later, 0.5f);
  Frames(20);
  EXPECT_TRUE(rl);
  Frames(20);
  EXPECT_FALSE(rl);
}

TEST_F(CoreTest, FindByTagSeesActiveObjectsOnly) {
  GameObject* a = NewGameObject("a");
  GameObject* b = NewGameObject("b");
  a->tag = b->tag = "Player";
  b->SetActive(false);
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("Player"), std::vector<GameObject*>{a});
  EXPECT_EQ(FindObjectsOfType<Probe>().size(), 0u);
}

Routine Waiter(std::vector<double>* stamps, float seconds) {
  co_await WaitForSeconds{seconds};
  stamps->push_back(Time::timeAsDouble);
  co_await NextFrame{};
  stamps->push_back(Time::timeAsDouble);
}

Routine Thrower() {
  co_await NextFrame{};
  throw std::runtime_error("routine broke");
}

TEST_F(CoreTest, RoutinesResumeAtTheFirstFrameAtOrAfterTheirTime) {
  Probe* owner = NewGameObject("Owner")->AddComponent<Probe>();
  std::vector<double> longWait, shortWait;
  owner->StartCoroutine(Waiter(&longWait, 0.1f));
  owner->StartCoroutine(Waiter(&shortWait, 0.001f));
  owner->StartCoroutine(Thrower());
  Frames(10, 0.03);
  ASSERT_EQ(longWait.size(), 2u);
  EXPECT_NEAR(longWait[0], 0.12, 1e-6);  // frames at 0.03, 0.06, 0.09, 0.12
  EXPECT_NEAR(longWait[1], 0.15, 1e-6);
  ASSERT_EQ(shortWait.size(), 2u);
  EXPECT_NEAR(shortWait[0], 0.03, 1e-6);  // shorter than a frame: next frame
  EXPECT_TRUE(Logged("routine broke"));
}

TEST_F(CoreTest, RoutinesEndWithTheirComponent) {
  Probe* owner = NewGameObject("Owner")->AddComponent<Probe>();
  std::vector<double> stamps;
  owner->StartCoroutine(Waiter(&stamps, 0.2f));
  Frames(2);
  Destroy(owner->gameObject());
  Frames(30);
  EXPECT_TRUE(stamps.empty());
}

TEST_F(CoreTest, InvokeRunsAfterDelayAndCancels) {
  Probe* owner = NewGameObject("Owner")->AddComponent<Probe>();
  int a = 0, b = 0;
  owner->Invoke("A", 0.1f, [&] { ++a; });
  owner->Invoke("B", 0.1f, [&] { ++b; });
  EXPECT_TRUE(owner->IsInvoking("B"));
  owner->CancelInvoke("B");
  EXPECT_FALSE(owner->IsInvoking("B"));
  Frames(3);
  EXPECT_EQ(a, 0);
  Frames(10);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
}

TEST_F(CoreTest, BackgroundLoadHoldsActivationAndKeepsPersistentObjects) {
  GameObject* keep = NewGameObject("Keep");
  DontDestroyOnLoad(keep);
  Ref<GameObject> kept(keep);
  auto op = SceneManager::LoadSceneAsync("CoreB");
  op->allowSceneActivation = false;
  float last = 0;
  for (int i = 0; i < 40; ++i) {
    Frames(1);
    EXPECT_GE(op->progress, last);
    last = op->progress;
  }
  EXPECT_FLOAT_EQ(op->progress, 0.9f);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "CoreA");
  op->allowSceneActivation = true;
  Frames(1);
  EXPECT_TRUE(op->isDone);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "CoreB");
  EXPECT_TRUE(kept);
  EXPECT_EQ(GameObject::Find("Keep"), keep);
  EXPECT_EQ(GameObject::Find("A"), nullptr);

  SceneManager::LoadScene("NoSuchScene");
  Frames(1);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "CoreB");
  EXPECT_TRUE(Logged("scene \"NoSuchScene\" is not registered"));
}

TEST_F(CoreTest, ExceptionsInCallbacksAreLoggedAndTheLoopGoesOn) {
  struct Bad : Component {
    int updates = 0;
    void Update() override {
      ++updates;
      throw std::runtime_error("update broke");
    }
  };
  Bad* bad = NewGameObject("Bad")->AddComponent<Bad>();
  Frames(3);
  EXPECT_EQ(bad->updates, 3);
  EXPECT_TRUE(Logged("update broke"));
}

TEST(RandomTest, RangesAndSeeds) {
  Random::InitState(42);
  std::vector<int> first;
  bool sawLow = false;
  for (int i = 0; i < 200; ++i) {
    const int v = Random::Range(0, 3);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3);
    sawLow |= v == 0;
    first.push_back(v);
    const float f = Random::Range(-1.f, 1.f);
    ASSERT_GE(f, -1.f);
    ASSERT_LE(f, 1.f);
  }
  EXPECT_TRUE(sawLow);
  Random::InitState(42);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(Random::Range(0, 3), first[static_cast<size_t>(i)]);
    Random::Range(-1.f, 1.f);
  }
  EXPECT_EQ(Random::Range(5, 5), 5);
}

}  // namespace

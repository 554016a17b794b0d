/*
 * Drives the engine's object model, frame loop, scene loads, log and math through small scenarios
 * and checks what each leaves behind. The fixture starts the engine anew for each of its tests,
 * loads a nearly empty scene and silences the log echo; the math and random tests need no engine.
 * Time moves only when a test asks for frames, so delays can be worked out as frame count times
 * step. Components defined here count or record their callbacks, and errors are looked for in the
 * shared log, which the fixture clears last during set-up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace {

// Records which callbacks the engine makes and in what order. The list belongs to the test body,
// so a probe that has one must be destroyed before that body returns, or a later callback would
// write through a dangling pointer.
struct Probe : Component {
  int value = 0;
  // Stays -1 until Awake runs. As value starts at 0, a reading of 0 proves that Awake ran with the
  // default, not that it was skipped.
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
  // The scenes are registered before the load because an unregistered name cannot be loaded.
  // Clearing the log comes after the load, so tests that compare the whole log start from an empty
  // one.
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
  // The step is in seconds. The default suits delays that only need to be passed; tests that count
  // FixedUpdate pass 0.02 instead, which gives one physics step per frame.
  void Frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) Engine::Frame(dt);
  }
  // Matches a complete line, not a part of one, so the expected text must be exactly what was
  // logged.
  static bool Logged(const std::string& s) {
    auto& l = Debug::Lines();
    return std::find(l.begin(), l.end(), s) != l.end();
  }
};

// Pitch 30 and yaw 90 should turn forward into (0.866, -0.5, 0). With the yaw applied first,
// forward would already lie along X, the pitch about X would not move it, and the result would be
// (1, 0, 0), so the x check tells the two orders apart.
TEST(MathTest, EulerAppliesZThenXThenY) {
  // Adding yaw turns about the world vertical whatever the pitch.
  const Quaternion q = Math::Euler(30, 90, 0);
  const Vector3 f = q * Math::Forward();
  EXPECT_NEAR(f.x, std::cos(30 * Math::kDeg2Rad), 1e-5);
  EXPECT_NEAR(f.y, -std::sin(30 * Math::kDeg2Rad), 1e-5);
  EXPECT_NEAR((Math::Euler(0, 90, 0) * Math::Forward()).x, 1, 1e-6);  // +Y yaw turns forward to the right
  // The round trip compares rotations, not angles, since different triples can describe one
  // rotation: a pitch of 350 may come back as -10.
  for (Vector3 e : {Vector3(10, 20, 30), Vector3(80, 300, 5), Vector3(350, 0, 180)}) {
    const Quaternion a = Math::Euler(e);
    EXPECT_LT(Math::Angle(a, Math::Euler(Math::EulerAngles(a))), 0.05f) << e.x << " " << e.y << " " << e.z;
  }
}

TEST(MathTest, LookFromToAndZeroQuaternion) {
  const Quaternion l = Math::LookRotation(Vector3(1, 0, 0));
  EXPECT_TRUE(Math::ApproxEqual(l * Math::Forward(), Vector3(1, 0, 0)));
  EXPECT_TRUE(Math::ApproxEqual(l * Math::Up(), Vector3(0, 1, 0)));
  // Looking straight up is the degenerate case: forward is parallel to the up vector, so their
  // cross product gives no right axis. Only the forward direction is checked, because the roll is
  // then a free choice.
  EXPECT_TRUE(Math::ApproxEqual(Math::LookRotation(Vector3(0, 1, 0)) * Math::Forward(), Vector3(0, 1, 0)));
  // Opposite vectors also have a zero cross product. A half turn about any axis perpendicular to
  // them is correct, so the test checks where the vector lands and not which axis was used.
  const Quaternion ft = Math::FromToRotation(Vector3(0, 0, 1), Vector3(0, 0, -1));
  EXPECT_TRUE(Math::ApproxEqual(ft * Vector3(0, 0, 1), Vector3(0, 0, -1)));
  EXPECT_NEAR(Math::Angle(Math::Identity(), Math::Euler(0, 90, 0)), 90, 1e-3);
  // A zero quaternion has no length to divide by; the result must be identity instead of NaN.
  EXPECT_EQ(Math::Normalized(Quaternion(0, 0, 0, 0)), Math::Identity());
}

TEST_F(CoreTest, TransformHierarchyKeepsWorldPoseOnReparent) {
  Scene* s = SceneManager::GetActiveScene();
  GameObject* p = s->CreateGameObject("P");
  p->transform()->SetPosition({1, 2, 3});
  p->transform()->SetRotation(Math::Euler(0, 90, 0));
  GameObject* c = s->CreateGameObject("C", p->transform());
  c->transform()->SetLocalPosition({0, 0, 1});
  // The parent's yaw of 90 turns the local offset (0, 0, 1) into (1, 0, 0), and adding the
  // parent's position (1, 2, 3) gives (2, 2, 3).
  EXPECT_TRUE(Math::ApproxEqual(c->transform()->position(), Vector3(2, 2, 3)));
  // Detaching keeps the world pose, so the local values have to be recomputed. Attaching again
  // must undo that exactly, which is why the local position is expected back at (0, 0, 1).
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
    // While the scope is open, Awake is held back, which leaves time to set fields after
    // AddComponent. Closing the scope runs it, before any frame, and it then sees 5 instead of the
    // default 0.
    BuildScope scope;
    GameObject* go = NewGameObject("X");
    probe = go->AddComponent<Probe>();
    probe->calls = &calls;
    probe->value = 5;  // designer value set after AddComponent
    EXPECT_TRUE(calls.empty());
  }
  EXPECT_EQ(probe->seenInAwake, 5);
  // A step of 0.02 makes one physics step fall into this single frame, so FixedUpdate appears
  // exactly once, between Start and Update.
  Frames(1, 0.02);
  EXPECT_EQ(calls, (std::vector<std::string>{"Awake", "OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate"}));
  calls.clear();
  // Switching off gives OnDisable, and the frame after it must add no Update. Destroying the
  // object while it is already inactive adds OnDestroy alone, without a second OnDisable.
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
    // Switched off before the scope closes, so closing it does not run Awake, and neither do the
    // two frames that follow.
    go->SetActive(false);
    probe = go->AddComponent<Probe>();
  }
  Frames(2);
  EXPECT_EQ(probe->seenInAwake, -1);
  EXPECT_EQ(GameObject::Find("Sleeper"), nullptr);  // inactive objects are not found
  // Activation runs Awake inside this call: the check follows directly, with no frame between.
  go->SetActive(true);
  EXPECT_EQ(probe->seenInAwake, 0);
  EXPECT_EQ(GameObject::Find("Sleeper"), go);
}

TEST_F(CoreTest, RefsReadNoneAfterDestroyAndChildrenGoToo) {
  GameObject* parent = NewGameObject("Parent");
  GameObject* child = NewGameObject("Child", parent->transform());
  Ref<GameObject> rp(parent), rc(child);
  // The component sits on the child while only the parent is destroyed, so this reference reads
  // none only if destruction reaches down the tree and into its components.
  Ref<Probe> comp(child->AddComponent<Probe>());
  Destroy(parent);
  EXPECT_TRUE(rp);  // deferred to the end of the frame
  Frames(1);
  EXPECT_FALSE(rp);
  EXPECT_FALSE(rc);
  EXPECT_FALSE(comp);
  GameObject* later = NewGameObject("Later");
  Ref<GameObject> rl(later);
  // Twenty frames at 1/60 s make 0.33 s, short of the 0.5 s delay; forty make 0.67 s, past it.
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
  // A type with no instances gives an empty list, not an error.
  EXPECT_EQ(FindObjectsOfType<Probe>().size(), 0u);
}

// Stamps the clock when the wait ends and again one frame later. The coroutine keeps a copy of the
// pointer, not of the vector, so the vector must live until the routine has ended.
Routine Waiter(std::vector<double>* stamps, float seconds) {
  co_await WaitForSeconds{seconds};
  stamps->push_back(Time::timeAsDouble);
  co_await NextFrame{};
  stamps->push_back(Time::timeAsDouble);
}

// Suspends once before it throws, so the exception comes out of a later resume and not out of the
// first run of the body.
Routine Thrower() {
  co_await NextFrame{};
  throw std::runtime_error("routine broke");
}

TEST_F(CoreTest, RoutinesResumeAtTheFirstFrameAtOrAfterTheirTime) {
  Probe* owner = NewGameObject("Owner")->AddComponent<Probe>();
  std::vector<double> longWait, shortWait;
  owner->StartCoroutine(Waiter(&longWait, 0.1f));
  owner->StartCoroutine(Waiter(&shortWait, 0.001f));
  // Runs beside the two waiting routines, which must still finish: one routine's exception is
  // logged and does not stop the others.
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
  // The wait is 0.2 s, but the owner is destroyed after two frames, about 0.03 s. The thirty
  // frames that follow take the clock well past the due time, so an empty list means the routine
  // was dropped and not merely still waiting.
  owner->StartCoroutine(Waiter(&stamps, 0.2f));
  Frames(2);
  Destroy(owner->gameObject());
  Frames(30);
  EXPECT_TRUE(stamps.empty());
}

TEST_F(CoreTest, InvokeRunsAfterDelayAndCancels) {
  Probe* owner = NewGameObject("Owner")->AddComponent<Probe>();
  int a = 0, b = 0;
  // Both delays are equal and end in the same frame, so only the cancel, which goes by name, can
  // make their counts differ. The lambdas refer to locals and must not run after the test body
  // ends.
  owner->Invoke("A", 0.1f, [&] { ++a; });
  owner->Invoke("B", 0.1f, [&] { ++b; });
  EXPECT_TRUE(owner->IsInvoking("B"));
  owner->CancelInvoke("B");
  EXPECT_FALSE(owner->IsInvoking("B"));
  Frames(3);
  EXPECT_EQ(a, 0);
  // Three frames are 0.05 s, too early for the 0.1 s delay; thirteen are about 0.22 s, twice the
  // delay, so a count of 1 also shows that the call does not repeat.
  Frames(10);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
}

TEST_F(CoreTest, BackgroundLoadHoldsActivationAndKeepsPersistentObjects) {
  GameObject* keep = NewGameObject("Keep");
  DontDestroyOnLoad(keep);
  Ref<GameObject> kept(keep);
  auto op = SceneManager::LoadSceneAsync("CoreB");
  // With activation held, the load may progress up to 0.9 and waits there while the old scene
  // stays active. Forty frames are enough to get there, and progress must not fall on the way.
  op->allowSceneActivation = false;
  float last = 0;
  for (int i = 0; i < 40; ++i) {
    Frames(1);
    EXPECT_GE(op->progress, last);
    last = op->progress;
  }
  EXPECT_FLOAT_EQ(op->progress, 0.9f);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "CoreA");
  // Releasing the hold takes effect in the next frame. The swap removes the old scene's own object
  // but leaves the one marked to persist, with the same address as before.
  op->allowSceneActivation = true;
  Frames(1);
  EXPECT_TRUE(op->isDone);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "CoreB");
  EXPECT_TRUE(kept);
  EXPECT_EQ(GameObject::Find("Keep"), keep);
  EXPECT_EQ(GameObject::Find("A"), nullptr);

  // The failed request surfaces only in the next frame, as a log line, and the current scene is
  // left as it was.
  SceneManager::LoadScene("NoSuchScene");
  Frames(1);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "CoreB");
  EXPECT_TRUE(Logged("scene \"NoSuchScene\" is not registered"));
}

// A game that loads for days (a loading scene stuck on itself did) must not keep every name.
TEST_F(CoreTest, TheLoadHistoryKeepsTheCountAndOnlyTheLatestNames) {
  // Even steps load CoreB and odd ones CoreA. The loop ends at 2499, so its last load is CoreA,
  // and the CoreB load after it fixes the final two names.
  for (int i = 0; i < 2500; ++i) ASSERT_TRUE(SceneManager::LoadSceneNow(i % 2 ? "CoreA" : "CoreB"));
  ASSERT_TRUE(SceneManager::LoadSceneNow("CoreB"));
  EXPECT_EQ(SceneManager::LoadCount(), 2502);  // with SetUp's load
  const auto& names = SceneManager::LoadHistory();
  // The bounds leave room for trimming in blocks: the list may shrink to half its limit, so long
  // as the newest names stay at the end.
  EXPECT_LE(names.size(), 1000u);
  EXPECT_GE(names.size(), 500u);
  EXPECT_EQ(names.back(), "CoreB");
  EXPECT_EQ(names[names.size() - 2], "CoreA");
}

// A failure that repeats every frame writes its line a few times, then counts it.
TEST_F(CoreTest, ARepeatedLogLineIsCountedInsteadOfWrittenEachTime) {
  // The first three occurrences are written in full, then only the 10th, 100th and 1000th leave a
  // count. The ticks between do not reset the counting. The 100th falls at i = 99 and so stands
  // before "tick 1", and the 1000th at i = 999, before "tick 10".
  for (int i = 0; i < 1234; ++i) {
    Debug::Log("cannot read Data/Role.json");
    if (i % 100 == 0) Debug::Log("tick " + std::to_string(i / 100));
  }
  Debug::Log("something else");
  // Writes the total of 1234, which has not been reported since 1000. A second flush has no newer
  // total and must add nothing.
  Debug::FlushRepeats();
  Debug::FlushRepeats();  // nothing new to say
  const std::vector<std::string> expected = {
      "cannot read Data/Role.json", "tick 0", "cannot read Data/Role.json", "cannot read Data/Role.json",
      "… repeated 10 times: cannot read Data/Role.json",  "… repeated 100 times: cannot read Data/Role.json",
      "tick 1",  "tick 2",  "tick 3",  "tick 4",  "tick 5",  "tick 6",  "tick 7",  "tick 8",  "tick 9",
      "… repeated 1000 times: cannot read Data/Role.json", "tick 10", "tick 11", "tick 12", "something else",
      "… repeated 1234 times: cannot read Data/Role.json"};
  EXPECT_EQ(Debug::Lines(), expected);
  // A new start counts afresh.
  Debug::ClearLog();
  Debug::Log("cannot read Data/Role.json");
  EXPECT_EQ(Debug::Lines().size(), 1u);
}

TEST_F(CoreTest, ExceptionsInCallbacksAreLoggedAndTheLoopGoesOn) {
  struct Bad : Component {
    int updates = 0;
    void Update() override {
      // Counted before the throw, so a total of 3 shows that the component is still called after
      // it has failed.
      ++updates;
      throw std::runtime_error("update broke");
    }
  };
  Bad* bad = NewGameObject("Bad")->AddComponent<Bad>();
  Frames(3);
  EXPECT_EQ(bad->updates, 3);
  EXPECT_TRUE(Logged("update broke"));
}

// Active state through the tree as objects are switched and re-parented, as look-ups, the frame
// loop and OnEnable see it.
TEST_F(CoreTest, ActiveInHierarchyFollowsSwitchesAndReparenting) {
  GameObject* root = NewGameObject("Root");
  GameObject* mid = NewGameObject("Mid", root->transform());
  GameObject* leaf = NewGameObject("Leaf", mid->transform());
  GameObject* other = NewGameObject("Other");
  for (GameObject* go : {root, mid, leaf}) go->tag = "Part";
  auto active = [&] {
    std::vector<bool> out;
    for (GameObject* go : {root, mid, leaf}) out.push_back(go->activeInHierarchy());
    return out;
  };
  EXPECT_EQ(active(), (std::vector<bool>{true, true, true}));
  root->SetActive(false);
  EXPECT_EQ(active(), (std::vector<bool>{false, false, false}));
  // Switched off while its parent is already off. Each object keeps its own switch, so turning the
  // root on again does not bring this one back, and the leaf below it stays inactive too.
  mid->SetActive(false);
  root->SetActive(true);
  EXPECT_EQ(active(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("Part"), std::vector<GameObject*>{root});
  // The leaf leaves its inactive parent for an active one, and comes back.
  leaf->transform()->SetParent(other->transform());
  EXPECT_EQ(active(), (std::vector<bool>{true, false, true}));
  other->SetActive(false);
  EXPECT_FALSE(leaf->activeInHierarchy());
  other->SetActive(true);
  leaf->transform()->SetParent(mid->transform());
  EXPECT_FALSE(leaf->activeInHierarchy());
  mid->SetActive(true);
  EXPECT_EQ(active(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("Part").size(), 3u);

  // OnEnable already sees the whole subtree active, deepest objects included.
  struct SeesLeaf : Component {
    GameObject* leaf = nullptr;
    // Stays -1 if OnEnable never ran; 0 would mean that it ran while the leaf was unset or
    // inactive.
    int seen = -1;
    void OnEnable() override { seen = leaf && leaf->activeInHierarchy(); }
  };
  // The root goes off before the component is added, so OnEnable waits until the leaf pointer is
  // filled in. On an active root it could run with a null pointer and record 0.
  root->SetActive(false);
  auto* watcher = root->AddComponent<SeesLeaf>();
  watcher->leaf = leaf;
  root->SetActive(true);
  EXPECT_EQ(watcher->seen, 1);
}

// Which components the frame phases reach, as components come, go, switch on and off, and as
// kinds with and without their own callbacks sit side by side.
TEST_F(CoreTest, FramePhasesReachEveryStartedComponentThatHasTheCallback) {
  struct Counter : Component {
    int fixed = 0, updates = 0, late = 0, starts = 0;
    void Start() override { ++starts; }
    void FixedUpdate() override { ++fixed; }
    void Update() override { ++updates; }
    void LateUpdate() override { ++late; }
  };
  // Overrides nothing itself. A check that looked only at a class's own functions would miss it
  // and leave it out of every phase.
  struct Inherits : Counter {};  // the callbacks of its base are its own
  // Has no per-frame callback, yet must still get its Start.
  struct Silent : Component {
    int starts = 0;
    void Start() override { ++starts; }
  };
  // Switches its object off from its Update: later components there get no Update this frame.
  struct SwitchOff : Component {
    // Off at first, so one ordinary frame sets a baseline before the switch is tried.
    bool armed = false;
    void Update() override {
      if (armed) gameObject()->SetActive(false);
    }
  };
  GameObject* a = NewGameObject("A");
  auto* silent = a->AddComponent<Silent>();
  auto* first = a->AddComponent<Counter>();
  auto* inherits = a->AddComponent<Inherits>();
  Frames(3, 0.02);  // one physics step a frame
  EXPECT_EQ(silent->starts, 1);
  // The cast gives both list elements one type, which a braced list in a range-for needs.
  for (Counter* c : {first, static_cast<Counter*>(inherits)}) {
    EXPECT_EQ(c->starts, 1);
    EXPECT_EQ(c->fixed, 3);
    EXPECT_EQ(c->updates, 3);
    EXPECT_EQ(c->late, 3);
  }
  // Added between frames, to an old object and a new one: Start, then every phase.
  auto* added = a->AddComponent<Counter>();
  auto* fresh = NewGameObject("B")->AddComponent<Counter>();
  Frames(2, 0.02);
  for (Counter* c : {added, fresh}) {
    EXPECT_EQ(c->starts, 1);
    EXPECT_EQ(c->updates, 2);
    EXPECT_EQ(c->fixed, 2);
  }
  // Disabled from the start, enabled later: Start comes before its first Update.
  Counter* late = nullptr;
  {
    BuildScope scope;
    late = NewGameObject("C")->AddComponent<Counter>();
    // Disabled inside the scope, before anything has started, so the two frames below must leave
    // Start uncalled.
    late->SetEnabled(false);
  }
  Frames(2, 0.02);
  EXPECT_EQ(late->starts, 0);
  late->SetEnabled(true);
  Frames(1, 0.02);
  EXPECT_EQ(late->starts, 1);
  EXPECT_EQ(late->updates, 1);
  // Under an inactive parent from the start, then moved out: started as soon as it is active.
  GameObject* shelf = NewGameObject("Shelf");
  shelf->SetActive(false);
  // Created active and moved under the inactive shelf before any frame runs. Start belongs to the
  // frame loop and not to AddComponent, so it has not happened by then.
  GameObject* box = NewGameObject("Box");
  auto* stored = box->AddComponent<Counter>();
  box->transform()->SetParent(shelf->transform());
  Frames(1, 0.02);
  EXPECT_EQ(stored->starts, 0);
  box->transform()->SetParent(nullptr);
  Frames(1, 0.02);
  EXPECT_EQ(stored->starts, 1);
  EXPECT_EQ(stored->updates, 1);
  // Switched off by an earlier component of its own object: no Update in that frame.
  GameObject* d = NewGameObject("D");
  // Must be added before the counter, since components of an object update in the order they were
  // added. The counter's LateUpdate is skipped in the same frame, so both counts stay at 1.
  auto* switcher = d->AddComponent<SwitchOff>();
  auto* after = d->AddComponent<Counter>();
  Frames(1, 0.02);
  EXPECT_EQ(after->updates, 1);
  switcher->armed = true;
  Frames(1, 0.02);
  EXPECT_EQ(after->updates, 1);
  EXPECT_EQ(after->late, 1);
  // A destroyed neighbour leaves the others running.
  Ref<Counter> gone(first);
  const int before = inherits->updates;
  // Destroys one component, not its object. The neighbour must gain exactly two updates in two
  // frames, neither skipped nor called twice.
  Destroy(first);
  Frames(2, 0.02);
  EXPECT_FALSE(gone);
  EXPECT_EQ(inherits->updates, before + 2);
}

// Not a component itself, so a look-up has to cast across from the component base to reach it.
struct Marker {
  virtual ~Marker() = default;
  virtual int Mark() const = 0;
};
// The interface lies at an offset inside the object, so the pointer returned must be adjusted and
// not just reinterpreted.
struct MarkedAfter : Component, Marker {  // the interface after the component base
  int Mark() const override { return 42; }
};
// Here the component pointer and the object's own address can differ, which tests the adjustment
// in the other direction.
struct MarkedBefore : Marker, Component {  // the component base not first in the object
  int Mark() const override { return 7; }
};
// Each number makes a separate type, and the id shows which one a look-up really returned.
template <int N>
struct Kind : Component {
  int id = N;
};
// The comma fold runs from left to right. With the sequence 0, 1, 2 and so on, entry N of the
// result is therefore the component of kind N, which the checks below rely on when they index by
// N.
template <int... N>
std::vector<Component*> AddKinds(GameObject* go, std::integer_sequence<int, N...>) {
  std::vector<Component*> out;
  (out.push_back(go->AddComponent<Kind<N>>()), ...);
  return out;
}
template <int N>
void ExpectKind(GameObject* go, const std::vector<Component*>& added) {
  Kind<N>* k = go->GetComponent<Kind<N>>();
  EXPECT_EQ(k, added[N]);
  // A fatal check leaves only this function, so a null is not dereferenced while the fold over the
  // other kinds goes on.
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->id, N);
}
template <int... N>
void ExpectKinds(GameObject* go, std::integer_sequence<int, N...>, const std::vector<Component*>& added) {
  (ExpectKind<N>(go, added), ...);
}

// Look-ups by kind: exact kinds among many, a shared interface wherever it sits in the object,
// kinds an object does not have; asked twice, as the second ask is answered from memory.
TEST_F(CoreTest, GetComponentFindsExactKindsInterfacesAndNothingElse) {
  using Many = std::make_integer_sequence<int, 80>;  // more kinds than the look-up remembers at once
  GameObject* go = NewGameObject("Kinds");
  auto* after = go->AddComponent<MarkedAfter>();
  const std::vector<Component*> added = AddKinds(go, Many{});
  auto* before = go->AddComponent<MarkedBefore>();
  GameObject* bare = NewGameObject("Bare");
  bare->AddComponent<Kind<3>>();
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ExpectKinds(go, Many{}, added);
    // Results come in the order of adding: the first marked component, then, past eighty unrelated
    // kinds, the second.
    const std::vector<Marker*> marked = go->GetComponents<Marker>();
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[0], static_cast<Marker*>(after));
    EXPECT_EQ(marked[1], static_cast<Marker*>(before));
    // Calling through the returned pointers, 42 + 7, proves that they point at real interface
    // parts of the objects.
    EXPECT_EQ(marked[0]->Mark() + marked[1]->Mark(), 49);
    EXPECT_EQ(go->GetComponent<MarkedBefore>(), before);
    // Every component matches its base class, so the first one added wins.
    EXPECT_EQ(go->GetComponent<Component>(), after);
    EXPECT_EQ(bare->GetComponent<Marker>(), nullptr);
    // The other object has this kind and the bare one has not, so a remembered answer must not
    // carry over between objects.
    EXPECT_EQ(bare->GetComponent<Kind<4>>(), nullptr);
    EXPECT_NE(bare->GetComponent<Kind<3>>(), nullptr);
    EXPECT_EQ(FindObjectsOfType<MarkedBefore>(), std::vector<MarkedBefore*>{before});
  }
}

TEST(RandomTest, RangesAndSeeds) {
  Random::InitState(42);
  std::vector<int> first;
  bool sawLow = false;
  for (int i = 0; i < 200; ++i) {
    // For integers the upper bound is excluded, giving 0, 1 or 2; for floats either end may be
    // returned.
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
    // The result is dropped, but the draw is needed: both overloads advance one shared state, and
    // skipping it would shift the integers that follow.
    Random::Range(-1.f, 1.f);
  }
  // An empty integer range returns its bound instead of dividing by a zero width.
  EXPECT_EQ(Random::Range(5, 5), 5);
}

}  // namespace

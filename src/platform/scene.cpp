/*
 * Owns game objects and takes their components through awakening, starting, updating and
 * destruction. Awakenings inside a BuildScope wait until the outermost scope closes; after that,
 * RunStarts and the update phases reach the components. Destroying takes two steps: a request only
 * marks its target, at once or after a delay, and FlushDestroys later runs the last callbacks and
 * frees the memory. Callbacks may change the scene while it is being walked, so the walks work on
 * copied lists and check the flags again at each component.
 */
#include "platform/scene.h"

#include <algorithm>
#include <map>

#include "platform/debug.h"
#include "platform/lifecycle.h"
#include "platform/physics/physics_world.h"
#include "platform/scheduler.h"
#include "platform/time.h"

// ---- lifecycle -------------------------------------------------------------------------------
namespace {
// A depth rather than a flag, because scopes nest when a prefab's build instantiates another
// prefab.
int g_buildDepth = 0;
std::vector<Ref<Component>> g_pendingAwake;
struct DelayedDestroy {
  Ref<Object> target;
  double at;
};
std::vector<DelayedDestroy> g_delayedDestroys;
}  // namespace

// Call this only from inside a catch block: the bare throw picks up the exception being handled,
// and without one it ends the program.
void Lifecycle::LogCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    Debug::Log(e.what());
  } catch (...) {
    Debug::Log("unknown exception in a callback");
  }
}


bool Lifecycle::InBuildScope() { return g_buildDepth > 0; }
void Lifecycle::QueueAwake(Component* c) { g_pendingAwake.emplace_back(c); }

// The bits mark callbacks a component does without, and RunPhase skips it by them. A bit already
// set returns early, so the scene hears of each only once.
void Lifecycle::LearnKind(Component* c, KindBit bit) {
  if (c->kindBits_ & bit) return;
  c->kindBits_ |= bit;
  if (c->gameObject_ && c->gameObject_->scene()) c->gameObject_->scene()->NoteKindLearnt();
}

unsigned long long Lifecycle::triggerStayLearnt = 0;

// Awake runs once in a component's life, OnEnable once for each time it is switched on. Both flags
// are set before their callback, so a callback that leads back here does not run it twice.
void Lifecycle::Activate(Component* c) {
  c->gameObject_->scene()->NoteStartsDue();
  if (!c->awoken_) {
    c->awoken_ = true;
    Guard([c] { c->Awake(); });
  }
  // Checked after Awake, which may have destroyed or disabled the component or switched off its
  // object.
  if (c->IsAlive() && c->enabled_ && !c->enabledNotified_ && c->gameObject_->activeInHierarchy()) {
    c->enabledNotified_ = true;
    Guard([c] { c->OnEnable(); });
  }
}

void Lifecycle::Deactivate(Component* c) {
  if (c->enabledNotified_) {
    c->enabledNotified_ = false;
    Guard([c] { c->OnDisable(); });
  }
}

// OnDisable comes before OnDestroy, and a component that never awoke gets no OnDestroy. The
// scheduler is cleared last, so that it also covers what those callbacks scheduled.
void Lifecycle::Destroyed(Component* c) {
  Deactivate(c);
  if (c->awoken_) Guard([c] { c->OnDestroy(); });
  Scheduler::StopAll(c);
  Scheduler::CancelInvoke(c, nullptr);
}

BuildScope::BuildScope() { ++g_buildDepth; }
BuildScope::~BuildScope() {
  if (--g_buildDepth > 0) return;
  // Awake in creation order; components added by an Awake run at once (no scope is open).
  auto pending = std::move(g_pendingAwake);
  // A moved-from vector has no promised content, and the Awakes below may open scopes that queue
  // into it again.
  g_pendingAwake.clear();
  for (auto& r : pending) {
    Component* c = r.Get();
    // Components of inactive objects are passed over here and stay unawakened.
    if (c && !c->IsDestroyRequested() && c->gameObject()->activeInHierarchy()) Lifecycle::Activate(c);
  }
}

// ---- scene -----------------------------------------------------------------------------------
Scene::Scene(std::string name) : name_(std::move(name)) {}

Scene::~Scene() { DestroyAll(); }

GameObject* Scene::CreateGameObject(std::string n, Transform* parent) {
  objects_.push_back(std::make_unique<GameObject>(std::move(n), this));
  GameObject* go = objects_.back().get();
  List(go);
  if (parent) go->transform()->SetParent(parent, false);
  return go;
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  for (auto& o : objects_)
    if (!o->transform()->parent() && o->IsAlive()) out.push_back(o.get());
  return out;
}

PhysicsWorld* Scene::physics() {
  if (!physics_) physics_ = std::make_unique<PhysicsWorld>(this);
  return physics_.get();
}

void Scene::Adopt(std::unique_ptr<GameObject> go) {
  go->scene_ = this;
  objects_.push_back(std::move(go));
  List(objects_.back().get());
  NoteComponentsChanged();
}

// Hands ownership to the caller without any destroy callbacks, or returns null when the object is
// not in this scene. Only `go` itself moves; its children are separate entries in objects_.
std::unique_ptr<GameObject> Scene::Release(GameObject* go) {
  for (auto it = objects_.begin(); it != objects_.end(); ++it)
    if (it->get() == go) {
      Unlist(go);
      auto out = std::move(*it);
      objects_.erase(it);
      NoteComponentsChanged();
      return out;
    }
  return nullptr;
}

// ---- objects by tag --------------------------------------------------------------------------
// Objects join the list at its end and leave it without reordering the rest, so numbers given
// on joining keep list order, and a look-up by tag needs no sort.
void Scene::List(GameObject* go) {
  go->sceneOrder_ = nextOrder_++;
  KeepTagged(go);
}

void Scene::Unlist(GameObject* go) {
  // An order of 0 means the object is not listed.
  if (!go->sceneOrder_) return;
  // The number is cleared only after this, because DropTagged uses the order to find the object.
  DropTagged(go, go->tag.str());
  go->sceneOrder_ = 0;
}

// Null means no object has been kept under the tag; once the last one leaves, the list stays
// behind empty. The default tag is never kept, so it gives null too.
const std::vector<GameObject*>* Scene::Tagged(std::string_view tag) const {
  auto it = tagged_.find(tag);
  return it == tagged_.end() ? nullptr : &it->second;
}

// An object tagged late still goes to its place in scene order: number 5 joins a list of 3 and 9
// between them.
void Scene::KeepTagged(GameObject* go) {
  const std::string& tag = go->tag.str();
  if (tag == GameObjectTag::kDefault) return;
  auto it = tagged_.find(tag);
  if (it == tagged_.end()) it = tagged_.emplace(tag, std::vector<GameObject*>()).first;
  auto& list = it->second;
  // Usually the newest object: straight onto the end.
  if (list.empty() || Earlier(list.back(), go)) list.push_back(go);
  else list.insert(std::upper_bound(list.begin(), list.end(), go, Earlier), go);
}

void Scene::DropTagged(GameObject* go, std::string_view tag) {
  if (tag == GameObjectTag::kDefault) return;
  auto it = tagged_.find(tag);
  if (it == tagged_.end()) return;
  auto& list = it->second;
  auto at = std::lower_bound(list.begin(), list.end(), go, Earlier);
  if (at != list.end() && *at == go) list.erase(at);
}

void Scene::Retagged(GameObject* go, std::string_view from) {
  if (!go->sceneOrder_) return;  // not in this scene's list (yet)
  DropTagged(go, from);
  KeepTagged(go);
}

// Objects created by a callback are not in the snapshot, and components added to an object during
// its turn lie beyond `n`. The second bound covers a list that has become shorter.
template <class F>
void Scene::ForEachLiveComponent(F&& f) {
  std::vector<GameObject*> snapshot;
  snapshot.reserve(objects_.size());
  for (auto& o : objects_) snapshot.push_back(o.get());
  for (GameObject* go : snapshot) {
    if (go->IsDestroyRequested() || !go->activeInHierarchy()) continue;
    const size_t n = go->components_.size();
    for (size_t i = 0; i < n && i < go->components_.size(); ++i) {
      Component* c = go->components_[i].get();
      if (c->IsDestroyRequested() || !c->enabled_ || !c->awoken_) continue;
      if (!go->activeSelf()) break;  // switched off by an earlier callback
      f(c);
    }
  }
}

void Scene::RunStarts() {
  // Only an Awake, an enable, an activation or a move between scenes makes a Start due; without
  // one since the last walk there is nothing to start.
  if (!startsDue_) return;
  // Cleared before the walk, so a Start that makes another one due leaves the flag set for the
  // next call.
  startsDue_ = false;
  ForEachLiveComponent([](Component* c) {
    if (c->started_) return;
    // Set before the call, so Start is not repeated even if it throws.
    c->started_ = true;
    Lifecycle::Guard([c] { c->Start(); });
  });
}

template <class Call>
void Scene::RunPhase(PhaseList& list, unsigned char skipBit, Call&& call) {
  // The list is rebuilt only when the scene's structure has changed since it was made; otherwise
  // the walk skips components without this callback at no cost.
  if (list.version != structureVersion_) {
    list.callees.clear();
    for (auto& o : objects_)
      for (auto& c : o->components_)
        if (!(Lifecycle::KindBits(c.get()) & skipBit) && c->WantsUpdate()) list.callees.push_back({o.get(), c.get()});
    list.version = structureVersion_;
  }
  // The same rules as a walk over every object: an object is judged as it is reached, and one
  // switched off by its own earlier component calls no further component. Components added
  // meanwhile have not started, so the list made before the walk misses nothing.
  std::vector<Callee> callees;
  // Taken out for the walk, so a rebuild set off by a callback cannot change the vector being
  // looped over.
  callees.swap(list.callees);
  GameObject* current = nullptr;
  bool skip = false;
  for (const Callee& e : callees) {
    if (e.go != current) {
      current = e.go;
      skip = e.go->IsDestroyRequested() || !e.go->activeInHierarchy();
    }
    if (skip) continue;
    Component* c = e.c;
    if (c->IsDestroyRequested() || !c->enabled_ || !c->awoken_) continue;
    if (!e.go->activeSelf()) {
      skip = true;
      continue;
    }
    // The bits are read again because one may have been learnt since the list was built.
    if (c->started_ && !(Lifecycle::KindBits(c) & skipBit)) call(c);
  }
  // A nested walk (none is expected) would have found the list empty; keep the newer one.
  if (list.callees.empty()) list.callees.swap(callees);
  else list.version = ~0ull;
}

void Scene::RunFixedUpdate() {
  RunPhase(fixedList_, Lifecycle::kNoFixedUpdate, [](Component* c) { Lifecycle::Guard([c] { c->FixedUpdate(); }); });
}

void Scene::RunUpdate() {
  RunPhase(updateList_, Lifecycle::kNoUpdate, [](Component* c) { Lifecycle::Guard([c] { c->Update(); }); });
}

void Scene::RunLateUpdate() {
  RunPhase(lateList_, Lifecycle::kNoLateUpdate, [](Component* c) { Lifecycle::Guard([c] { c->LateUpdate(); }); });
}

// Marks the whole subtree at once, so the children also stop getting updates before the flush.
void Scene::MarkTree(GameObject* go) {
  go->destroyRequested_ = true;
  for (Transform* c : go->transform()->children()) MarkTree(c->gameObject());
}

void Scene::FlushDestroys() {
  if (!pendingDestroys_) return;
  // Cleared first, so a destroy requested by the callbacks below sets it again for the next flush.
  pendingDestroys_ = false;
  // Components destroyed on their own.
  for (auto& o : objects_) {
    auto& comps = o->components_;
    for (auto& c : comps)
      if (c->destroyRequested_ && c->alive_) {
        Lifecycle::Destroyed(c.get());
        c->MarkDead();
      }
    const size_t before = comps.size();
    comps.erase(std::remove_if(comps.begin(), comps.end(), [](auto& c) { return !c->alive_; }), comps.end());
    if (comps.size() != before) NoteComponentsChanged();
  }
  // Whole objects, with their children.
  std::vector<GameObject*> dying;
  for (auto& o : objects_)
    if (o->destroyRequested_) dying.push_back(o.get());
  // All callbacks run before any dying object is unlinked, so an OnDestroy still finds the
  // hierarchy in place.
  for (GameObject* go : dying)
    for (auto& c : go->components_)
      if (c->alive_) {
        Lifecycle::Destroyed(c.get());
        c->MarkDead();
      }
  for (GameObject* go : dying) {
    Transform* t = go->transform();
    // Only the top of a dying subtree is cut from its parent. If A dies with its child B, A leaves
    // its living parent's list, while B's link goes down with A.
    if (t->parent() && !t->parent()->gameObject()->destroyRequested_) {
      auto& sib = t->parent()->children_;
      sib.erase(std::remove(sib.begin(), sib.end(), t), sib.end());
      t->parent()->TouchTree();
    }
    Unlist(go);
    go->MarkDead();
  }
  // The objects are freed only here, once the sibling and tag lists no longer point to them.
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](auto& o) { return !o->alive_; }), objects_.end());
  if (!dying.empty()) NoteComponentsChanged();
}

void Scene::DestroyAll() {
  for (auto& o : objects_) o->destroyRequested_ = true;
  for (auto& o : objects_)
    for (auto& c : o->components_) c->destroyRequested_ = true;
  pendingDestroys_ = true;
  FlushDestroys();
  // Goes last, because the callbacks run by the flush may still ask for the physics world.
  physics_.reset();
}

// ---- creation and destruction ----------------------------------------------------------------
GameObject* NewGameObject(std::string name, Transform* parent) {
  // The parent's scene comes first, then the active one, then the persistent one.
  Scene* s = parent ? parent->gameObject()->scene() : SceneManager::GetActiveScene();
  if (!s) s = SceneManager::PersistentScene();
  return s->CreateGameObject(std::move(name), parent);
}

GameObject* Instantiate(const Prefab& prefab, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
  // Holds back every Awake until the function returns, so that components awake fully built and at
  // their final position. Inside another scope they wait for that one.
  BuildScope scope;
  GameObject* root = NewGameObject(prefab.name + "(Clone)", parent);
  if (prefab.build) {
    try {
      prefab.build(root);
    } catch (...) {
      // A failed build is logged, and the object is still placed and returned with whatever was
      // added by then.
      Lifecycle::LogCurrentException();
    }
  }
  root->transform()->SetPositionAndRotation(position, rotation);
  return root;
}

// Null and dead objects are ignored. A delay of zero or less marks the object now; a longer one is
// stored as an absolute time for RunDelayedDestroys.
void Destroy(Object* object, float delay) {
  if (!object || !object->IsAlive()) return;
  if (delay > 0) {
    g_delayedDestroys.push_back({Ref<Object>(object), Time::timeAsDouble + delay});
    return;
  }
  Scene::RequestDestroy(object);
}

void Scene::RequestDestroy(Object* object) {
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    MarkTree(go);
    go->scene()->pendingDestroys_ = true;
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    c->destroyRequested_ = true;
    c->gameObject()->scene()->pendingDestroys_ = true;
  }
}

void Scene::RunDelayedDestroys() {
  auto& list = g_delayedDestroys;
  for (auto& d : list)
    if (d.target && Time::timeAsDouble + 1e-9 >= d.at) {
      RequestDestroy(d.target.Get());
      // An empty target marks the entry as done, so the erase below removes it.
      d.target.Reset();
    }
  list.erase(std::remove_if(list.begin(), list.end(), [](auto& d) { return !d.target; }), list.end());
}

#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/component.h"

class PhysicsWorld;

// A template object: a named builder that fills a fresh root object.
struct Prefab {
  std::string name;
  std::function<void(GameObject* root)> build;
  explicit operator bool() const { return static_cast<bool>(build); }
};

class Scene {
 public:
  explicit Scene(std::string name);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
  std::vector<GameObject*> GetRootGameObjects() const;
  // The scene's physics world, made on first use.
  PhysicsWorld* physics();
  PhysicsWorld* physicsIfAny() const { return physics_.get(); }

  // Frame phases, run by the engine loop.
  void RunStarts();
  void RunFixedUpdate();
  void RunUpdate();
  void RunLateUpdate();
  void FlushDestroys();
  void DestroyAll();
  static void RequestDestroy(Object* object);
  static void MarkTree(GameObject* go);
  static void RunDelayedDestroys();  // due delayed destroys become requests

  void Adopt(std::unique_ptr<GameObject> go);
  std::unique_ptr<GameObject> Release(GameObject* go);

  // The objects of one tag, in list order, whatever their state; the default tag, which nearly
  // every object has and nothing looks up every frame, is not kept. Null when none was kept.
  const std::vector<GameObject*>* Tagged(std::string_view tag) const;

  // Engine-internal bookkeeping of the frame phases. Components were added or removed:
  void NoteComponentsChanged() {
    ++structureVersion_;
    ++componentsEpoch_;
    startsDue_ = true;
  }
  // Moves whenever any scene gains or loses a component or an object: caches of who listens to
  // what hold while it stands still.
  static unsigned long long ComponentsEpoch() { return componentsEpoch_; }
  // A component may now be due its Start (it was awoken, enabled, activated or moved).
  void NoteStartsDue() { startsDue_ = true; }
  // A kind turned out not to override a per-frame callback.
  void NoteKindLearnt() { ++structureVersion_; }

 private:
  friend class GameObject;
  friend class GameObjectTag;
  void List(GameObject* go);
  void Unlist(GameObject* go);
  void KeepTagged(GameObject* go);
  void DropTagged(GameObject* go, std::string_view tag);
  void Retagged(GameObject* go, std::string_view from);
  static bool Earlier(const GameObject* a, const GameObject* b) { return a->sceneOrder_ < b->sceneOrder_; }
  struct TagHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  // The components a per-frame phase may call, in scene order; rebuilt when components come
  // or go, so that a frame does not walk every object and component of the scene.
  struct Callee {
    GameObject* go;
    Component* c;
  };
  struct PhaseList {
    std::vector<Callee> callees;
    unsigned long long version = ~0ull;
  };
  template <class F>
  void ForEachLiveComponent(F&& f);
  template <class Call>
  void RunPhase(PhaseList& list, unsigned char skipBit, Call&& call);
  std::string name_;
  // Before objects_: an object made by an OnDestroy during DestroyAll still leaves it on its way.
  std::unordered_map<std::string, std::vector<GameObject*>, TagHash, std::equal_to<>> tagged_;
  unsigned long long nextOrder_ = 1;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::unique_ptr<PhysicsWorld> physics_;
  bool pendingDestroys_ = false;
  bool startsDue_ = true;
  unsigned long long structureVersion_ = 0;
  static inline unsigned long long componentsEpoch_ = 0;
  PhaseList fixedList_, updateList_, lateList_;
};

// While a build scope is open, new components wait with Awake until it closes, so designer
// values set after AddComponent are in place when Awake runs.
struct BuildScope {
  BuildScope();
  ~BuildScope();
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;
};

// Creates an object in the active scene (or in its parent's scene).
GameObject* NewGameObject(std::string name, Transform* parent = nullptr);
GameObject* Instantiate(const Prefab& prefab, const Vector3& position = Vector3(0),
                        const Quaternion& rotation = Quaternion(1, 0, 0, 0), Transform* parent = nullptr);
// Deferred to the end of the frame (or after delay seconds); children go with their parent.
void Destroy(Object* object, float delay = 0);
void DontDestroyOnLoad(GameObject* go);

struct AsyncOperation {
  float progress = 0;
  bool isDone = false;
  bool allowSceneActivation = true;
  std::string sceneName;
};

using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
 public:
  static void Register(const std::string& name, SceneBuilder builder);
  static bool Has(const std::string& name);
  static std::vector<std::string> Names();
  // Takes effect at the end of the frame. An unknown name is logged and ignored.
  static void LoadScene(const std::string& name);
  // Progress rises over a few frames, stops at 0.9 while activation is held back.
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  // Switches at once (start-up and tests).
  static bool LoadSceneNow(const std::string& name);
  static Scene* GetActiveScene();
  static Scene* PersistentScene();
  // The names of the latest loads, oldest first (at most the last 1000), and how many loads
  // there were since UnloadAll.
  static const std::vector<std::string>& LoadHistory();
  static long long LoadCount();
  // End-of-frame work: pending loads.
  static void ProcessPending();
  static void UnloadAll();
  static int asyncFrames;  // frames a background load takes at least
};

namespace SceneDetail {
template <class F>
void ForEachLoadedObject(F&& f) {
  for (Scene* s : {SceneManager::GetActiveScene(), SceneManager::PersistentScene()}) {
    if (!s) continue;
    const auto& objs = s->objects();
    for (size_t i = 0; i < objs.size(); ++i)
      if (!f(objs[i].get())) return;
  }
}
}  // namespace SceneDetail

template <class T>
T* FindObjectOfType() {
  T* found = nullptr;
  SceneDetail::ForEachLoadedObject([&](GameObject* go) {
    if (!go->IsAlive() || !go->activeInHierarchy()) return true;
    found = go->GetComponent<T>();
    return found == nullptr;
  });
  return found;
}

template <class T>
std::vector<T*> FindObjectsOfType() {
  std::vector<T*> out;
  SceneDetail::ForEachLoadedObject([&](GameObject* go) {
    if (go->IsAlive() && go->activeInHierarchy())
      for (auto& c : go->components())  // straight into out: no list per object
        if (T* t = GameObjectDetail::ComponentCast<T>(c.get()); t && !GameObject::Dying(c.get())) out.push_back(t);
    return true;
  });
  return out;
}

/*
 * Keeps the table of scene builders and the two live scenes, and swaps the active one. LoadScene
 * and LoadSceneAsync only record a request, which ProcessPending carries out later, a direct
 * request before a background one; LoadSceneNow switches on the spot. Each path ends in Switch,
 * which drops the old scene, makes the new one and runs its builder. The persistent scene is left
 * alone by Switch and goes in UnloadAll.
 */
#include <map>

#include "platform/debug.h"
#include "platform/scene.h"
#include "platform/scheduler.h"
#include "platform/telemetry.h"
#include "platform/time.h"

namespace {
std::map<std::string, SceneBuilder>& Builders() {
  static std::map<std::string, SceneBuilder> b;
  return b;
}
std::unique_ptr<Scene> g_active;
std::unique_ptr<Scene> g_persistent;
// The latest loads by name, for tests and the report; a game that loads for days keeps the
// count and the last few hundred names only.
std::vector<std::string> g_history;
long long g_loadCount = 0;
constexpr size_t kHistoryKept = 500;
std::string g_pendingDirect;
std::shared_ptr<AsyncOperation> g_pendingAsync;
int g_asyncFramesDone = 0;

bool Switch(const std::string& name) {
  auto it = Builders().find(name);
  if (it == Builders().end()) {
    Debug::Log("scene \"" + name + "\" is not registered");
    return false;
  }
  // Reset first, because a plain assignment would construct the new scene while the old one still
  // existed.
  if (g_active) g_active.reset();  // OnDestroy of everything in the old scene, its world goes too
  g_active = std::make_unique<Scene>(name);
  Time::timeSinceLevelLoad = 0;
  // At 1000 names the oldest 501 go, which leaves 499 and makes 500 with the new one; trimming in
  // bulk spares a shift of the vector at each load.
  if (g_history.size() >= 2 * kHistoryKept)
    g_history.erase(g_history.begin(), g_history.begin() + (g_history.size() - kHistoryKept + 1));
  g_history.push_back(name);
  ++g_loadCount;
  Telemetry::Event("sceneLoad", name);
  {
    BuildScope scope;
    try {
      it->second(*g_active);
    } catch (...) {
      // The partly filled scene stays active and Switch still returns true; false means an unknown
      // name.
      Debug::Log("scene \"" + name + "\" failed to build");
    }
  }
  return true;
}
}  // namespace

int SceneManager::asyncFrames = 12;

void SceneManager::Register(const std::string& name, SceneBuilder builder) { Builders()[name] = std::move(builder); }
bool SceneManager::Has(const std::string& name) { return Builders().count(name) > 0; }

std::vector<std::string> SceneManager::Names() {
  std::vector<std::string> out;
  for (auto& [k, v] : Builders()) out.push_back(k);
  return out;
}

void SceneManager::LoadScene(const std::string& name) {
  if (!Has(name)) {
    Debug::Log("scene \"" + name + "\" is not registered");
    return;
  }
  g_pendingDirect = name;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  auto op = std::make_shared<AsyncOperation>();
  op->sceneName = name;
  if (!Has(name)) {
    Debug::Log("scene \"" + name + "\" is not registered");
    return op;  // never progresses; the caller's scene stays
  }
  // A newer request replaces the pending one, whose handle then gets no more progress.
  g_pendingAsync = op;
  g_asyncFramesDone = 0;
  return op;
}

bool SceneManager::LoadSceneNow(const std::string& name) {
  g_pendingDirect.clear();
  return Switch(name);
}

Scene* SceneManager::GetActiveScene() { return g_active.get(); }

Scene* SceneManager::PersistentScene() {
  if (!g_persistent) g_persistent = std::make_unique<Scene>("DontDestroyOnLoad");
  return g_persistent.get();
}

const std::vector<std::string>& SceneManager::LoadHistory() { return g_history; }
long long SceneManager::LoadCount() { return g_loadCount; }

void SceneManager::ProcessPending() {
  if (!g_pendingDirect.empty()) {
    // Taken out of the global before Switch, so that a LoadScene called by the builder waits for
    // the next pass and cannot change the name in use.
    const std::string name = std::move(g_pendingDirect);
    g_pendingDirect.clear();
    g_pendingAsync.reset();  // a direct load wins over a background one
    Switch(name);
    return;
  }
  if (g_pendingAsync) {
    auto op = g_pendingAsync;
    ++g_asyncFramesDone;
    // With asyncFrames at 12, six passes give about 0.45. The max keeps an asyncFrames of 0 from
    // dividing by zero.
    op->progress = std::min(0.9f, 0.9f * static_cast<float>(g_asyncFramesDone) / std::max(1, asyncFrames));
    if (op->progress >= 0.9f && op->allowSceneActivation) {
      g_pendingAsync.reset();
      Switch(op->sceneName);
      op->progress = 1;
      op->isDone = true;
    }
  }
}

void SceneManager::UnloadAll() {
  g_pendingDirect.clear();
  g_pendingAsync.reset();
  g_active.reset();
  g_persistent.reset();
  Scheduler::Clear();
  g_history.clear();
  g_loadCount = 0;
}

void DontDestroyOnLoad(GameObject* go) {
  if (!go) return;
  GameObject* root = go->transform()->root()->gameObject();
  Scene* from = root->scene();
  Scene* to = SceneManager::PersistentScene();
  if (from == to) return;
  // Move the whole tree, keeping creation order.
  std::vector<GameObject*> tree;
  // Parents come before their children: a root with children A and B, where A has a child A1,
  // moves as root, A, A1, B.
  std::function<void(GameObject*)> collect = [&](GameObject* g) {
    tree.push_back(g);
    for (Transform* c : g->transform()->children()) collect(c->gameObject());
  };
  collect(root);
  for (GameObject* g : tree)
    if (auto owned = from->Release(g)) to->Adopt(std::move(owned));
}

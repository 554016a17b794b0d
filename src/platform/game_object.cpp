#include "platform/game_object.h"

#include <ostream>
#include <string>
#include <utility>

#include "platform/component.h"
#include "platform/debug.h"
#include "platform/lifecycle.h"
#include "platform/scene.h"

GameObject::GameObject(std::string n, Scene* scene) : transform_(this), scene_(scene) { name = std::move(n); }

GameObject::~GameObject() {
  // Objects normally leave their scene's list before they go; this keeps the lists sound if not.
  if (scene_) scene_->Unlist(this);
}

GameObjectTag& GameObjectTag::operator=(std::string_view t) {
  if (value_ == t) return *this;
  std::string from = std::exchange(value_, std::string(t));
  if (Scene* s = owner_->scene()) s->Retagged(owner_, from);
  return *this;
}

std::ostream& operator<<(std::ostream& os, const GameObjectTag& t) { return os << t.value_; }

bool GameObject::Dying(const Component* c) { return c->IsDestroyRequested(); }

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Debug::Log("layer " + std::to_string(layer) + " is out of range 0..31 on " + name);
    return;
  }
  layer_ = layer;
}

void GameObject::RefreshActiveInHierarchy() {
  const Transform* p = transform_.parent();
  const bool now = activeSelf_ && (!p || p->gameObject()->activeInHierarchy_);
  if (now == activeInHierarchy_) return;  // the subtree below already agrees
  activeInHierarchy_ = now;
  for (Transform* child : transform_.children()) child->gameObject()->RefreshActiveInHierarchy();
}

void GameObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->gameObject_ = this;
  raw->name = name;
  components_.push_back(std::move(c));
  scene_->NoteComponentsChanged();
  if (Lifecycle::InBuildScope()) Lifecycle::QueueAwake(raw);
  else if (activeInHierarchy()) Lifecycle::Activate(raw);
}

void GameObject::SetActive(bool active) {
  if (active == activeSelf_) return;
  const bool was = activeInHierarchy();
  activeSelf_ = active;
  transform_.TouchTree();
  // The whole subtree's state is settled before any OnEnable/OnDisable runs.
  RefreshActiveInHierarchy();
  if (was != activeInHierarchy()) PropagateActive(was);
}

void GameObject::PropagateActive(bool wasActive) {
  // Only objects whose own flag is on change state with their ancestors.
  const bool now = !wasActive;
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->IsDestroyRequested()) continue;
    if (now) {
      if (!(Lifecycle::InBuildScope() && !c->awoken_)) Lifecycle::Activate(c);
    } else {
      Lifecycle::Deactivate(c);
    }
  }
  for (Transform* child : std::vector<Transform*>(transform_.children()))
    if (child->gameObject()->activeSelf_) child->gameObject()->PropagateActive(wasActive);
}

// Look-ups test the cheap name or tag first: most objects fail there.
template <class Pred>
static GameObject* FindFirst(Pred&& pred) {
  GameObject* found = nullptr;
  SceneDetail::ForEachLoadedObject([&](GameObject* go) {
    if (pred(go) && go->IsAlive() && go->activeInHierarchy()) {
      found = go;
      return false;
    }
    return true;
  });
  return found;
}

GameObject* GameObject::Find(std::string_view n) {
  return FindFirst([&](GameObject* go) { return go->name == n; });
}

// Tagged objects come from each scene's lists, in the order a walk over the scenes meets them;
// the default tag, which the lists leave out, is found by the walk.
template <class F>
static void ForEachTagged(std::string_view t, F&& f) {
  for (Scene* s : {SceneManager::GetActiveScene(), SceneManager::PersistentScene()}) {
    if (!s) continue;
    if (const std::vector<GameObject*>* list = s->Tagged(t))
      for (GameObject* go : *list)
        if (go->activeInHierarchy() && go->IsAlive() && !f(go)) return;
  }
}

GameObject* GameObject::FindWithTag(std::string_view t) {
  if (t == GameObjectTag::kDefault) return FindFirst([&](GameObject* go) { return go->tag == t; });
  GameObject* found = nullptr;
  ForEachTagged(t, [&](GameObject* go) {
    found = go;
    return false;
  });
  return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view t) {
  std::vector<GameObject*> out;
  FindGameObjectsWithTag(t, out);
  return out;
}

void GameObject::FindGameObjectsWithTag(std::string_view t, std::vector<GameObject*>& out) {
  out.clear();
  if (t != GameObjectTag::kDefault) {
    ForEachTagged(t, [&](GameObject* go) {
      out.push_back(go);
      return true;
    });
    return;
  }
  SceneDetail::ForEachLoadedObject([&](GameObject* go) {
    // Most objects sit in switched-off rigs: the flag is the cheapest test.
    if (go->activeInHierarchy() && go->tag == t && go->IsAlive()) out.push_back(go);
    return true;
  });
}

#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/object.h"
#include "platform/transform.h"

class Component;
class Scene;

namespace GameObjectDetail {
// dynamic_cast from a component to the asked kind, remembered per dynamic type: look-ups by kind
// run many times a frame, and a failed dynamic_cast compares type names. The cache lives per
// asked kind and thread; a slot shared by two types just asks dynamic_cast again.
template <class T, class C>
T* ComponentCast(C* c) {
  if constexpr (std::is_same_v<T, C>) {
    return c;
  } else {
    constexpr std::ptrdiff_t kNone = PTRDIFF_MIN;
    struct Slot {
      const std::type_info* type = nullptr;
      std::ptrdiff_t offset = kNone;
    };
    constexpr std::size_t kSlots = 64;
    static thread_local Slot slots[kSlots];
    const std::type_info* type = &typeid(*c);
    Slot& slot = slots[(reinterpret_cast<std::uintptr_t>(type) >> 4) % kSlots];
    if (slot.type != type) {
      T* t = dynamic_cast<T*>(c);
      slot.type = type;
      slot.offset = t ? reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(c) : kNone;
      return t;
    }
    return slot.offset == kNone ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + slot.offset);
  }
}
}  // namespace GameObjectDetail

// An object's tag. Reads and compares as a string; setting it keeps the scene's list of the
// objects with each tag current, so a look-up by tag does not walk the scene.
class GameObjectTag {
 public:
  static constexpr std::string_view kDefault = "Untagged";

  GameObjectTag(const GameObjectTag&) = delete;  // belongs to its object
  GameObjectTag& operator=(const GameObjectTag& other) { return *this = std::string_view(other.value_); }
  GameObjectTag& operator=(std::string_view tag);

  operator const std::string&() const { return value_; }
  const std::string& str() const { return value_; }
  const char* c_str() const { return value_.c_str(); }
  bool empty() const { return value_.empty(); }

  friend bool operator==(const GameObjectTag& a, std::string_view b) { return a.value_ == b; }
  friend bool operator==(const GameObjectTag& a, const GameObjectTag& b) { return a.value_ == b.value_; }
  friend std::string operator+(std::string_view a, const GameObjectTag& b) {
    std::string out(a);
    return out += b.value_;
  }
  friend std::string operator+(const GameObjectTag& a, std::string_view b) {
    std::string out(a.value_);
    return out += b;
  }
  friend std::ostream& operator<<(std::ostream& os, const GameObjectTag& t);

 private:
  friend class GameObject;
  explicit GameObjectTag(GameObject* owner) : owner_(owner) {}
  GameObject* owner_;
  std::string value_{kDefault};
};

class GameObject : public Object {
 public:
  GameObject(std::string name, Scene* scene);
  ~GameObject() override;

  GameObjectTag tag{this};

  Transform* transform() { return &transform_; }
  const Transform* transform() const { return &transform_; }
  Scene* scene() const { return scene_; }

  int layer() const { return layer_; }
  void SetLayer(int layer);  // 0..31; out of range is logged and ignored
  bool activeSelf() const { return activeSelf_; }
  // Kept up to date by SetActive and re-parenting: every frame phase asks it per object.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  bool CompareTag(std::string_view t) const { return tag == t; }

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = GameObjectDetail::ComponentCast<T>(c.get()); t && !Dying(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    AppendComponents<T>(out);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.children())
      if (T* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  // The same into out (cleared first): a caller asking every frame keeps its storage.
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) {
    out.clear();
    CollectInChildren<T>(out, includeInactive);
  }
  template <class T>
  T* GetComponentInParent() {
    for (Transform* t = &transform_; t; t = t->parent())
      if (T* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  static bool Dying(const Component* c);

  // Look-ups over the loaded scenes (the active one and the objects kept across loads).
  static GameObject* Find(std::string_view name);  // active objects only
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);  // active only
  // The same into out (cleared first): a caller asking every frame keeps its storage.
  static void FindGameObjectsWithTag(std::string_view tag, std::vector<GameObject*>& out);

 private:
  friend class Scene;
  friend class Component;
  friend class Transform;
  template <class T>
  void AppendComponents(std::vector<T*>& out) const {
    for (auto& c : components_)
      if (auto* t = GameObjectDetail::ComponentCast<T>(c.get()); t && !Dying(c.get())) out.push_back(t);
  }
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) {
    if (!includeInactive && !activeInHierarchy()) return;
    AppendComponents<T>(out);
    for (Transform* child : transform_.children())
      child->gameObject()->CollectInChildren<T>(out, includeInactive);
  }
  void Attach(std::unique_ptr<Component> c);
  void PropagateActive(bool wasActive);
  // Recomputes the cached activeInHierarchy of this object and everything below it.
  void RefreshActiveInHierarchy();

  Transform transform_;
  Scene* scene_;
  // Place in the scene's object list: numbers grow in list order; 0 while not listed.
  unsigned long long sceneOrder_ = 0;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  std::vector<std::unique_ptr<Component>> components_;
};


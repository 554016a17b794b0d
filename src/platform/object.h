#pragma once
// Base of everything the scene owns, and the weak reference components hold across frames.
#include <memory>
#include <string>

class Object {
 public:
  Object() : alive_(std::make_shared<char>(0)) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  std::string name;

  // Becomes false once the object is destroyed (end of the frame of Destroy, or unload).
  bool IsAlive() const { return alive_ != nullptr && !destroyRequested_; }
  bool IsDestroyRequested() const { return destroyRequested_; }
  // Counts the objects destroyed so far: a list of references checked at one count holds no
  // destroyed entry while the count stays.
  static unsigned long long DestroyedCount() { return destroyedCount_; }
  const std::shared_ptr<char>& AliveToken() const { return alive_; }

 protected:
  void MarkDead() {
    alive_.reset();
    ++destroyedCount_;
  }
  friend class Scene;
  friend class GameObject;
  friend struct Lifecycle;
  std::shared_ptr<char> alive_;
  bool destroyRequested_ = false;
  static inline unsigned long long destroyedCount_ = 0;
};

// Weak reference: reads as none once its target is destroyed. Raw pointers never outlive a frame.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { Reset(p); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) { Reset(o.Get()); }

  void Reset(T* p = nullptr) {
    ptr_ = p;
    token_ = p ? std::weak_ptr<char>(static_cast<const Object*>(p)->AliveToken()) : std::weak_ptr<char>();
  }
  T* Get() const { return (ptr_ && !token_.expired()) ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  bool operator==(const T* p) const { return Get() == p; }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<char> token_;
};

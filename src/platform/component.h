#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/routine.h"

class Collider;
class Rigidbody;

struct ContactPoint {
  Vector3 point{0};
  Vector3 normal{0};  // points from the other body towards this one
  float separation = 0;
};

// One side's view of a contact: the other party and where it touches.
struct Collision {
  GameObject* gameObject = nullptr;  // the object with the other rigid body, else the other collider's
  Collider* collider = nullptr;      // the other collider
  Rigidbody* rigidbody = nullptr;    // the other body, if any
  Vector3 relativeVelocity{0};
  std::vector<ContactPoint> contacts;
  Transform* transform() const;
};

class Component : public Object {
 public:
  ~Component() override;

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view t) const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool e);
  // Enabled and on an active object.
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const { return gameObject_->GetComponent<T>(); }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    return gameObject_->GetComponentsInChildren<T>(includeInactive);
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    gameObject_->GetComponentsInChildren<T>(out, includeInactive);
  }
  template <class T>
  T* GetComponentInParent() const { return gameObject_->GetComponentInParent<T>(); }

  // Runs the routine at once up to its first wait; the engine resumes it between frames.
  // It ends when it finishes, when this component is destroyed or its scene unloads.
  void StartCoroutine(Routine routine);
  void StopAllCoroutines();
  // A delayed, cancellable call of an operation, known by name.
  void Invoke(const std::string& name, float delay, std::function<void()> fn);
  void InvokeRepeating(const std::string& name, float delay, float rate, std::function<void()> fn);
  void CancelInvoke(const std::string& name);
  void CancelInvoke();
  bool IsInvoking(const std::string& name) const;

  // Engine callbacks, in the frame order. The empty base versions of the three per-frame ones
  // and of the two stays tell the engine that a kind does not override them, and the engine
  // stops calling them for that component: an override never calls them.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate();
  virtual void Update();
  virtual void LateUpdate();
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionStay(const Collision&);
  virtual void OnCollisionExit(const Collision&) {}
  virtual void OnTriggerEnter(Collider*) {}
  virtual void OnTriggerStay(Collider*);
  virtual void OnTriggerExit(Collider*) {}

  // Kinds that never need a frame callback can say so and the loop skips them from the start.
  // Asked when the component joins its scene's call lists: the answer is the kind's, fixed.
  virtual bool WantsUpdate() const { return true; }

 private:
  friend class GameObject;
  friend class Scene;
  friend struct Lifecycle;
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledNotified_ = false;  // OnEnable delivered and OnDisable not yet
  mutable unsigned char kindBits_ = 0;  // what the engine learnt of this kind (Lifecycle::KindBit)
};

/*
 * Connects a component to its game object, to Lifecycle for enabling and callbacks, and to
 * Scheduler for routines and delayed calls. The base callbacks are not idle: running one records
 * that the kind has no override, which is why an override must not call them.
 */
#include "platform/component.h"

#include "platform/lifecycle.h"
#include "platform/scheduler.h"
#include "platform/time.h"

Transform* Collision::transform() const { return gameObject ? gameObject->transform() : nullptr; }

Component::~Component() = default;

// Reached only through the engine's loop when a kind has no override of its own.
void Component::FixedUpdate() { Lifecycle::LearnKind(this, Lifecycle::kNoFixedUpdate); }
void Component::Update() { Lifecycle::LearnKind(this, Lifecycle::kNoUpdate); }
void Component::LateUpdate() { Lifecycle::LearnKind(this, Lifecycle::kNoLateUpdate); }
// Stays come every step for every pair: the dispatch stops asking a kind that ignores them. No
// call list depends on these, so nothing needs rebuilding.
void Component::OnCollisionStay(const Collision&) {
  // The new bit is added to those already learnt, so earlier findings about the kind survive.
  Lifecycle::SetKindBits(this, Lifecycle::KindBits(this) | Lifecycle::kNoCollisionStay);
}
void Component::OnTriggerStay(Collider*) {
  Lifecycle::SetKindBits(this, Lifecycle::KindBits(this) | Lifecycle::kNoTriggerStay);
  ++Lifecycle::triggerStayLearnt;
}

// These three need an attached component: gameObject_ is set in GameObject::Attach, so a
// constructor cannot use them.
Transform* Component::transform() const { return gameObject_->transform(); }
const std::string& Component::tag() const { return gameObject_->tag; }
bool Component::CompareTag(std::string_view t) const { return gameObject_->tag == t; }

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject_ && gameObject_->activeInHierarchy(); }

void Component::SetEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  // The flag is already stored by now. On an inactive object nothing more happens until the object
  // is switched on, when GameObject::PropagateActive calls Activate.
  if (!gameObject_ || !gameObject_->activeInHierarchy() || IsDestroyRequested()) return;
  if (e) Lifecycle::Activate(this);
  else Lifecycle::Deactivate(this);
}

void Component::StartCoroutine(Routine routine) { Scheduler::Start(this, routine.Release()); }
void Component::StopAllCoroutines() { Scheduler::StopAll(this); }

void Component::Invoke(const std::string& n, float delay, std::function<void()> fn) {
  // The due time is absolute on the game clock: a delay of 0.5 asked for at 2.0 falls due at 2.5.
  // The -1 stands where InvokeRepeating passes its rate.
  Scheduler::AddInvoke(this, n, Time::timeAsDouble + delay, -1, std::move(fn));
}
void Component::InvokeRepeating(const std::string& n, float delay, float rate, std::function<void()> fn) {
  Scheduler::AddInvoke(this, n, Time::timeAsDouble + delay, rate, std::move(fn));
}
void Component::CancelInvoke(const std::string& n) { Scheduler::CancelInvoke(this, &n); }
void Component::CancelInvoke() { Scheduler::CancelInvoke(this, nullptr); }
bool Component::IsInvoking(const std::string& n) const { return Scheduler::IsInvoking(this, n); }

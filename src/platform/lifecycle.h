#pragma once
// Engine-internal: safe calls of component callbacks and the deferred-Awake queue.
class Component;
class GameObject;

struct Lifecycle {
  // Facts about a component's kind, learnt once: per-frame callbacks it does not override,
  // and whether it is one of the physics layer's own parts (worked out by the physics layer).
  enum KindBit : unsigned char {
    kNoFixedUpdate = 1,
    kNoUpdate = 2,
    kNoLateUpdate = 4,
    kPhysicsKnown = 8,
    kPhysicsPart = 16,
    kNoTriggerStay = 32,    // the contact and trigger dispatch skips it for stays
    kNoCollisionStay = 64,
  };
  static unsigned char KindBits(const Component* c);
  // Bumped whenever a component turns out to ignore trigger stays: caches of who listens to
  // them are stale then.
  static unsigned long long triggerStayLearnt;
  static void SetKindBits(const Component* c, unsigned char bits);
  // Records a bit and lets the component's scene rebuild its call lists.
  static void LearnKind(Component* c, KindBit bit);

  // Runs f, logging anything it throws; the loop goes on.
  template <class F>
  static void Guard(F&& f) {
    try {
      f();
    } catch (...) {
      LogCurrentException();
    }
  }
  static void LogCurrentException();
  static bool InBuildScope();
  static void QueueAwake(Component* c);
  // Awake (if due) and OnEnable for a component whose object just became active.
  static void Activate(Component* c);
  static void Deactivate(Component* c);
  static void Destroyed(Component* c);  // OnDisable/OnDestroy, routines stopped
};

#include "platform/component.h"

inline unsigned char Lifecycle::KindBits(const Component* c) { return c->kindBits_; }
inline void Lifecycle::SetKindBits(const Component* c, unsigned char bits) { c->kindBits_ = bits; }

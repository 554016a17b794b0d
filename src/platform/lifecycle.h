#pragma once
// Engine-internal: safe calls of component callbacks and the deferred-Awake queue.
class Component;
class GameObject;

struct Lifecycle {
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

#pragma once
// Timed routines as C++20 coroutines:
//   Routine OnTimeJoint() { co_await WaitForSeconds{0.9f}; ... }
#include <cstddef>

#include "platform/coroutine.h"
#include <exception>
#include <functional>
#include <utility>

enum class WaitKind { None, NextFrame, Seconds, FixedUpdate, Until };

struct RoutineWait {
  WaitKind kind = WaitKind::None;
  double until = 0;                    // Seconds: resume at the first frame at or after this time
  long long frame = 0;                 // NextFrame/Seconds: never resume in the frame that waited
  std::function<bool()> predicate;     // Until
};

namespace RoutineDetail {
// Routine frames come from size-classed free lists that keep what they were given back: a
// routine started every footstep or strike then costs no heap allocation once the game has
// warmed up. Main thread only, like the routines themselves.
void* AllocateFrame(std::size_t size);
void FreeFrame(void* frame, std::size_t size) noexcept;
}  // namespace RoutineDetail

class Routine {
 public:
  struct promise_type {
    static void* operator new(std::size_t size) { return RoutineDetail::AllocateFrame(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { RoutineDetail::FreeFrame(frame, size); }
    RoutineWait wait;
    std::exception_ptr error;
    Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  Handle Release() { return std::exchange(handle_, {}); }
  bool Valid() const { return static_cast<bool>(handle_); }

 private:
  Handle handle_;
};

namespace RoutineDetail {
double Now();
long long Frame();
}  // namespace RoutineDetail

template <class Derived>
struct RoutineAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) { static_cast<Derived*>(this)->Fill(h.promise().wait); }
  void await_resume() const noexcept {}
};

struct WaitForSeconds : RoutineAwaiter<WaitForSeconds> {
  float seconds = 0;
  explicit WaitForSeconds(float s) : seconds(s) {}
  void Fill(RoutineWait& w) const {
    w.kind = WaitKind::Seconds;
    w.until = RoutineDetail::Now() + seconds;
    w.frame = RoutineDetail::Frame();
  }
};

struct WaitForFixedUpdate : RoutineAwaiter<WaitForFixedUpdate> {
  void Fill(RoutineWait& w) const { w.kind = WaitKind::FixedUpdate; }
};

// co_await NextFrame{} — the "yield return null" of a routine.
struct NextFrame : RoutineAwaiter<NextFrame> {
  void Fill(RoutineWait& w) const {
    w.kind = WaitKind::NextFrame;
    w.frame = RoutineDetail::Frame();
  }
};

struct WaitUntil : RoutineAwaiter<WaitUntil> {
  std::function<bool()> predicate;
  explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
  void Fill(RoutineWait& w) const {
    w.kind = WaitKind::Until;
    w.predicate = predicate;
  }
};

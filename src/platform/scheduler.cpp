/*
 * Runs coroutines and delayed calls on behalf of components. Start runs a routine at once up to
 * its first wait and lists it only if it paused; RunFixed and RunFrame resume the listed ones that
 * are due, and RunFrame then makes the due calls. User code may stop or cancel entries in the
 * middle of a pass, so that only marks them dead, and the pass sweeps them at its end. The lists
 * have no lock and need a single thread.
 */
#include "platform/scheduler.h"

#include <algorithm>
#include <vector>

#include "platform/component.h"
#include "platform/debug.h"
#include "platform/time.h"

namespace {
// owner tells whether the component still exists; ownerRaw is only compared, to find the entries
// of one component.
struct Entry {
  Ref<Component> owner;
  Component* ownerRaw;
  Routine::Handle handle;
};
struct InvokeEntry {
  Ref<Component> owner;
  const Component* ownerRaw;
  std::string name;
  double at;
  float repeat;  // < 0: once
  std::function<void()> fn;
  bool cancelled = false;
};
std::vector<Entry> g_routines;
std::vector<InvokeEntry> g_invokes;

void LogError(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    Debug::Log(ex.what());
  } catch (...) {
    Debug::Log("unknown exception in a routine");
  }
}

// Runs until the next wait; false when the routine ended (or failed).
bool Step(Routine::Handle h) {
  // Clears the finished wait, so that the next pause does not inherit it.
  h.promise().wait = RoutineWait{};
  h.resume();
  if (h.promise().error) {
    LogError(h.promise().error);
    return false;
  }
  return !h.done();
}

bool Due(const RoutineWait& w, bool fixedPhase) {
  switch (w.kind) {
    case WaitKind::FixedUpdate: return fixedPhase;
    case WaitKind::None: return !fixedPhase;
    case WaitKind::NextFrame: return !fixedPhase && Time::frameCount > w.frame;
    case WaitKind::Seconds:
      // With w.frame at 10 the earliest resume is frame 11, even if the time is already up; the
      // 1e-9 forgives rounding in the time.
      return !fixedPhase && Time::frameCount > w.frame && Time::timeAsDouble + 1e-9 >= w.until;
    case WaitKind::Until: return !fixedPhase && (!w.predicate || w.predicate());
  }
  return false;
}

void Run(bool fixedPhase) {
  // Routines started while running wait for the next pass.
  const size_t n = g_routines.size();
  for (size_t i = 0; i < n && i < g_routines.size(); ++i) {
    Entry& e = g_routines[i];
    if (!e.handle) continue;
    if (!e.owner) {
      e.handle.destroy();
      e.handle = {};
      continue;
    }
    bool due = false;
    try {
      // An Until predicate is outside code and may throw; that ends its own routine, and the
      // others go on.
      due = Due(e.handle.promise().wait, fixedPhase);
    } catch (...) {
      LogError(std::current_exception());
      e.handle.destroy();
      e.handle = {};
      continue;
    }
    if (!due) continue;
    // Copied because a routine that starts another may grow the vector and leave e dangling.
    Routine::Handle h = e.handle;
    if (!Step(h)) {
      // The entry may have moved while the routine ran; find it again.
      for (auto& x : g_routines)
        if (x.handle == h) x.handle = {};
      h.destroy();
    }
  }
  g_routines.erase(std::remove_if(g_routines.begin(), g_routines.end(), [](const Entry& e) { return !e.handle; }),
                   g_routines.end());
}
}  // namespace

namespace RoutineDetail {
#ifdef __SANITIZE_ADDRESS__
// The address sanitizer must see every frame freed, to catch a routine resumed after its end.
void* AllocateFrame(std::size_t size) { return ::operator new(size); }
void FreeFrame(void* frame, std::size_t) noexcept { ::operator delete(frame); }
#else
namespace {
constexpr std::size_t kFrameGrain = 64;
constexpr std::size_t kFrameClasses = 32;  // frames up to 2 kB are kept; larger ones use the heap
struct FreeFrameNode {
  FreeFrameNode* next;
};
FreeFrameNode* g_freeFrames[kFrameClasses] = {};
// Sizes 1 to 64 give class 0, 65 gives 1, 2048 gives 31, and 2049 gives 32, which is past the
// pool.
std::size_t FrameClass(std::size_t size) { return (size + kFrameGrain - 1) / kFrameGrain - 1; }
}  // namespace

void* AllocateFrame(std::size_t size) {
  const std::size_t c = FrameClass(size);
  if (c >= kFrameClasses) return ::operator new(size);
  if (FreeFrameNode* node = g_freeFrames[c]) {
    g_freeFrames[c] = node->next;
    return node;
  }
  // Takes the full class size: a 100-byte frame gets 128 bytes, so that its block can later serve
  // any frame of 65 to 128 bytes.
  return ::operator new((c + 1) * kFrameGrain);
}

// size must be the one given to AllocateFrame, since it picks the list. The link is written into
// the dead frame itself.
void FreeFrame(void* frame, std::size_t size) noexcept {
  if (!frame) return;
  const std::size_t c = FrameClass(size);
  if (c >= kFrameClasses) {
    ::operator delete(frame);
    return;
  }
  auto* node = static_cast<FreeFrameNode*>(frame);
  node->next = g_freeFrames[c];
  g_freeFrames[c] = node;
}
#endif

double Now() { return Time::timeAsDouble; }
long long Frame() { return Time::frameCount; }
}  // namespace RoutineDetail

namespace Scheduler {
void Start(Component* owner, Routine::Handle h) {
  if (!h) return;
  if (!Step(h)) {
    h.destroy();
    return;
  }
  g_routines.push_back({Ref<Component>(owner), owner, h});
}

void StopAll(Component* owner) {
  for (auto& e : g_routines)
    if (e.ownerRaw == owner && e.handle) {
      e.handle.destroy();
      e.handle = {};
    }
}

void AddInvoke(Component* owner, const std::string& name, double at, float repeat, std::function<void()> fn) {
  g_invokes.push_back({Ref<Component>(owner), owner, name, at, repeat, std::move(fn)});
}

// A null name cancels all calls of the owner.
void CancelInvoke(Component* owner, const std::string* name) {
  for (auto& e : g_invokes)
    if (e.ownerRaw == owner && (!name || e.name == *name)) e.cancelled = true;
}

bool IsInvoking(const Component* owner, const std::string& name) {
  for (auto& e : g_invokes)
    if (e.ownerRaw == owner && !e.cancelled && e.name == name && e.owner) return true;
  return false;
}

void RunFixed() { Run(true); }

void RunFrame() {
  Run(false);
  const size_t n = g_invokes.size();
  for (size_t i = 0; i < n && i < g_invokes.size(); ++i) {
    if (g_invokes[i].cancelled || !g_invokes[i].owner) {
      g_invokes[i].cancelled = true;
      continue;
    }
    if (Time::timeAsDouble + 1e-9 < g_invokes[i].at) continue;
    auto fn = g_invokes[i].fn;  // the call may add invokes and move the vector
    // Counted from the planned time, so lateness does not add up: due at 2.0 with repeat 0.5 and
    // run at 2.1, it is next due at 2.5. The entry is settled before the call, so a CancelInvoke
    // inside fn sticks and a one-time call no longer counts as invoking.
    if (g_invokes[i].repeat >= 0) g_invokes[i].at += std::max(g_invokes[i].repeat, 1e-4f);
    else g_invokes[i].cancelled = true;
    try {
      fn();
    } catch (...) {
      LogError(std::current_exception());
    }
  }
  g_invokes.erase(std::remove_if(g_invokes.begin(), g_invokes.end(), [](const InvokeEntry& e) { return e.cancelled; }),
                  g_invokes.end());
}

void Clear() {
  for (auto& e : g_routines)
    if (e.handle) e.handle.destroy();
  g_routines.clear();
  g_invokes.clear();
}
}  // namespace Scheduler

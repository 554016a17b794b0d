/*
 * Splits each frame's time among parts by keeping one running part and one clock mark. Entering or
 * leaving a Scope, and ending the frame, charges the time since the mark to the part that was
 * running. Finished frames go into a ring of recent ones and a run total, from which the means are
 * taken. The state is one global without a lock, so all calls must come from one thread.
 */
#include "platform/frame_budget.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace FrameBudget {
namespace {

double NowMs() {
#ifdef __EMSCRIPTEN__
  return emscripten_get_now();
#else
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
#endif
}

struct Frame {
  double ms[kParts] = {};
  double drawCalls = 0, stateChanges = 0, uploadedBytes = 0;
  void Add(const Frame& o) {
    for (int i = 0; i < kParts; ++i) ms[i] += o.ms[i];
    drawCalls += o.drawCalls;
    stateChanges += o.stateChanges;
    uploadedBytes += o.uploadedBytes;
  }
};

constexpr size_t kWindow = 120;
struct State {
  bool inFrame = false;
  Part current = kOther;
  double mark = 0;
  Frame now;
  std::array<Frame, kWindow> recent{};
  long long frames = 0;
  Frame total;
};
State g;

// Charges the time since the last mark to the running part.
void Charge(double t) {
  // If logic runs from 2 to 10 ms with physics inside it from 4 to 7, logic is charged 2 + 3 = 5
  // and physics 3.
  g.now.ms[g.current] += t - g.mark;
  g.mark = t;
}

Figures Mean(const Frame& sum, long long n) {
  Figures f;
  f.frames = n;
  if (n <= 0) return f;
  const double inv = 1.0 / static_cast<double>(n);
  for (int i = 0; i < kParts; ++i) {
    f.ms[i] = sum.ms[i] * inv;
    // The total is the sum of the parts, which do not overlap.
    f.totalMs += f.ms[i];
  }
  f.drawCalls = sum.drawCalls * inv;
  f.stateChanges = sum.stateChanges * inv;
  f.uploadedBytes = sum.uploadedBytes * inv;
  return f;
}

}  // namespace

// The part to return to is remembered here, so scopes must close in reverse order of opening.
Scope::Scope(Part part) : parent_(g.current) {
  if (!g.inFrame) return;  // headless runs and tests: no frame, no clock
  Charge(NowMs());
  g.current = part;
}

Scope::~Scope() {
  if (!g.inFrame) return;
  Charge(NowMs());
  g.current = parent_;
}

void BeginFrame() {
  // Draw figures added since the last EndFrame are wiped here too.
  g.now = {};
  g.current = kOther;
  g.inFrame = true;
  g.mark = NowMs();
}

void EndFrame() {
  if (!g.inFrame) return;
  Charge(NowMs());
  g.inFrame = false;
  // The count before the increment picks the slot: frame 120, counting from 0, overwrites slot 0.
  g.recent[g.frames % kWindow] = g.now;
  ++g.frames;
  g.total.Add(g.now);
}

// Adds up, so several passes may report within one frame.
void AddDrawFigures(int drawCalls, int stateChanges, size_t uploadedBytes) {
  g.now.drawCalls += drawCalls;
  g.now.stateChanges += stateChanges;
  g.now.uploadedBytes += static_cast<double>(uploadedBytes);
}

Figures Recent() {
  // Until the ring has filled, only the first n slots hold frames; the empty ones would pull the
  // mean down.
  const long long n = std::min<long long>(g.frames, kWindow);
  Frame sum;
  for (long long i = 0; i < n; ++i) sum.Add(g.recent[i]);
  return Mean(sum, n);
}

Figures WholeRun() { return Mean(g.total, g.frames); }

std::string Json(const Figures& f) {
  char text[400];
  std::snprintf(text, sizeof text,
                "{\"frames\":%lld,\"simulationMs\":%.3f,\"logicMs\":%.3f,\"uiLayoutMs\":%.3f,\"sceneMs\":%.3f,"
                "\"textMs\":%.3f,\"otherMs\":%.3f,\"totalMs\":%.3f,\"drawCalls\":%.1f,\"stateChanges\":%.1f,"
                "\"uploadedBytes\":%.0f}",
                f.frames, f.ms[kSimulation], f.ms[kGameLogic], f.ms[kUiLayout], f.ms[kSceneDraw], f.ms[kText],
                f.ms[kOther], f.totalMs, f.drawCalls, f.stateChanges, f.uploadedBytes);
  return text;
}

// An open frame is dropped as well, and scopes charge nothing until the next BeginFrame.
void Reset() { g = State{}; }

}  // namespace FrameBudget

// The browser's side of the app loop: frames come from requestAnimationFrame, and the page reads
// the live report and frame figures through the exported functions below.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/heap.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/frame_budget.h"
#include "platform/main_loop.h"
#include "platform/render/render_quality.h"

namespace {

struct Loop {
  std::function<bool()> frame;
  std::function<int()> done;
};

// The last frames' busy time (inside the frame) and the gaps between them, for the overlay.
struct FrameFigures {
  static constexpr size_t kWindow = 120;
  long long frames = 0;
  double firstFrameMs = -1;  // since the page's time origin
  double lastStart = -1;
  std::array<double, kWindow> busy{}, gap{};
  size_t gaps = 0;
};

FrameFigures g_figures;
std::string g_text;  // what the exported functions hand out lives here until the next call

void Tick(void* arg) {
  auto* loop = static_cast<Loop*>(arg);
  FrameFigures& f = g_figures;
  const double start = emscripten_get_now();
  if (f.lastStart >= 0) f.gap[f.gaps++ % FrameFigures::kWindow] = start - f.lastStart;
  f.lastStart = start;
  RenderQuality::OnFrameStart(start);
  FrameBudget::BeginFrame();
  const bool more = loop->frame();
  FrameBudget::EndFrame();
  const double end = emscripten_get_now();
  f.busy[f.frames % FrameFigures::kWindow] = end - start;
  if (++f.frames == 1) {
    f.firstFrameMs = end;
    EM_ASM({ if (Module.onFirstFrame) Module.onFirstFrame($0); }, end);
  }
  if (more) return;
  emscripten_cancel_main_loop();
  const int rc = loop->done();
  delete loop;
  EM_ASM({ if (Module.onGameEnd) Module.onGameEnd($0); }, rc);
}

double Mean(const std::array<double, FrameFigures::kWindow>& values, size_t count) {
  const size_t n = std::min(count, values.size());
  if (n == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += values[i];
  return sum / static_cast<double>(n);
}

}  // namespace

int RunMainLoop(std::function<bool()> frame, std::function<int()> done) {
  auto* loop = new Loop{std::move(frame), std::move(done)};
  emscripten_set_main_loop_arg(Tick, loop, 0, false);
  EM_ASM({ if (Module.onLoopStart) Module.onLoopStart(); });
  return 0;
}

extern "C" {

// The run report as JSON (the --report format).
EMSCRIPTEN_KEEPALIVE const char* ragbrawl_report() {
  g_text = LiveReport::Build();
  return g_text.c_str();
}

// Frames so far, mean busy time and frame gap over the last frames (ms), the wasm memory and
// the part of it malloc has handed out (bytes), and the moment of the first frame (ms since the
// page's time origin).
EMSCRIPTEN_KEEPALIVE const char* ragbrawl_frame_stats() {
  const FrameFigures& f = g_figures;
  const double gap = Mean(f.gap, f.gaps);
  const struct mallinfo heap = mallinfo();
  char text[320];
  std::snprintf(text, sizeof text,
                "{\"frames\":%lld,\"busyMs\":%.3f,\"gapMs\":%.3f,\"fps\":%.2f,\"heapBytes\":%zu,"
                "\"heapUsedBytes\":%zu,\"firstFrameMs\":%.1f}",
                f.frames, Mean(f.busy, static_cast<size_t>(f.frames)), gap, gap > 0 ? 1000.0 / gap : 0.0,
                static_cast<size_t>(emscripten_get_heap_size()), static_cast<size_t>(heap.uordblks), f.firstFrameMs);
  g_text = text;
  // The frame's parts (ms), draw calls, state changes and uploaded bytes, over the same frames.
  g_text.pop_back();
  g_text += ",\"budget\":" + FrameBudget::Json(FrameBudget::Recent()) + "}";
  return g_text.c_str();
}

}  // extern "C"
#endif

// Heap use of the headless game: how often a steady frame allocates, and whether memory creeps up
// from level to level.
//
//  steady frames   "ChallengeSingle1" loaded as the app's headless run loads it (report sampler
//                  on), run past the start sequence, then every operator new counted over the
//                  measured frames: allocations per frame, mean and worst frame.
//  levels          the stage loaded afresh 60 times in a row, each played for a while; heap in use
//                  after the first level and after the last, and the difference.
//
// RAGBRAWL_ALLOC_TRACE=1 also prints where the counted allocations came from (a short call
// stack per distinct site), for finding the one that crept back in.
//
// Not a Google Benchmark program: the figures are counts, not times.
#include <execinfo.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "app/report.h"
#include "content/content.h"
#include "platform/audio/audio_system.h"
#include "platform/data_folder.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/telemetry.h"

namespace {

// ---- counting operator new -----------------------------------------------------------------
std::atomic<bool> g_counting{false};
std::atomic<long long> g_allocations{0};
bool g_trace = false;

constexpr int kTraceDepth = 10;
constexpr int kTraceSlots = 512;
struct TraceSlot {
  void* frames[kTraceDepth];
  int depth;
  long long count;
};
TraceSlot g_traces[kTraceSlots];
int g_traceUsed = 0;
bool g_inTrace = false;

void NoteAllocation() {
  if (!g_counting.load(std::memory_order_relaxed)) return;
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (!g_trace || g_inTrace) return;
  g_inTrace = true;  // backtrace itself may allocate on its first call
  void* frames[kTraceDepth + 2];
  const int depth = std::max(0, backtrace(frames, kTraceDepth + 2) - 2);
  void** own = frames + 2;  // drop this function and operator new
  int i = 0;
  for (; i < g_traceUsed; ++i)
    if (g_traces[i].depth == depth && std::memcmp(g_traces[i].frames, own, sizeof(void*) * depth) == 0) break;
  if (i == g_traceUsed && g_traceUsed < kTraceSlots) {
    std::memcpy(g_traces[i].frames, own, sizeof(void*) * depth);
    g_traces[i].depth = depth;
    g_traces[i].count = 0;
    ++g_traceUsed;
  }
  if (i < g_traceUsed) ++g_traces[i].count;
  g_inTrace = false;
}

void* Allocate(std::size_t n) {
  NoteAllocation();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t n, std::align_val_t a) {
  NoteAllocation();
  const std::size_t align = std::max(static_cast<std::size_t>(a), sizeof(void*));
  void* p = nullptr;
  if (posix_memalign(&p, align, n ? n : 1) != 0) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

constexpr double kFrameDt = 1.0 / 60.0;
constexpr double kWarmUpSeconds = 12;   // movement is released at 4 s, skills at 9 s
constexpr double kSteadySeconds = 20;
constexpr double kSettleSeconds = 2;   // after a scene load
constexpr int kLevels = 60;
constexpr double kLevelSeconds = 20;
const char* const kStage = "ChallengeSingle1";

void RunFrames(double seconds) {
  const long long frames = static_cast<long long>(seconds / kFrameDt + 0.5);
  for (long long f = 0; f < frames && !Application::quitRequested(); ++f) {
    Engine::Frame(kFrameDt);
    AudioSystem::Update(kFrameDt);
  }
}

// Counted frames. A scene load and the frames just after it (starts, first routines) are not a
// steady stage: they are counted apart.
struct Count {
  long long frames = 0, allocations = 0, worst = 0;
  long long loadFrames = 0, loadAllocations = 0;
};

Count CountFrames(double seconds) {
  Count c;
  const long long frames = static_cast<long long>(seconds / kFrameDt + 0.5);
  const long long settle = static_cast<long long>(kSettleSeconds / kFrameDt + 0.5);
  long long sinceLoad = settle;
  g_counting = true;
  for (long long f = 0; f < frames && !Application::quitRequested(); ++f) {
    const size_t loads = SceneManager::LoadHistory().size();
    const long long before = g_allocations.load();
    Engine::Frame(kFrameDt);
    AudioSystem::Update(kFrameDt);
    const long long n = g_allocations.load() - before;
    if (SceneManager::LoadHistory().size() != loads) sinceLoad = 0;
    if (sinceLoad < settle) {
      ++sinceLoad;
      ++c.loadFrames;
      c.loadAllocations += n;
      continue;
    }
    ++c.frames;
    c.allocations += n;
    c.worst = std::max(c.worst, n);
  }
  g_counting = false;
  return c;
}

// Bytes the allocator has handed out and not taken back.
double HeapInUse() {
  malloc_trim(0);
  return static_cast<double>(mallinfo2().uordblks);
}

bool Load(const char* scene) {
  if (SceneManager::LoadSceneNow(scene)) return true;
  std::fprintf(stderr, "bench_alloc: no scene \"%s\"\n", scene);
  return false;
}

}  // namespace

int main() {
  g_trace = std::getenv("RAGBRAWL_ALLOC_TRACE") != nullptr;
  std::string pattern = (std::filesystem::temp_directory_path() / "ragbrawl-alloc-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("bench_alloc: mkdtemp");
    return 1;
  }
  const std::filesystem::path dir = pattern;
  Debug::SetEcho(false);
  Content::RegisterAll();
  Engine::Init({true, 1, dir.string()});
  DataFolder::Resolve(dir.string());
  StoredSettings::Open(DataFolder::Path() / "settings.json");
  StoredSettings::DeleteAll();
  AudioSystem::Init(true);
  Telemetry::Clear();
  int rc = 0;

  // Steady frames, as the app's headless run has them: the report samples every step.
  if (Load(kStage)) {
    ReportBeginRun();
    Engine::onFixedStepEnd = ReportSampleStep;
    RunFrames(kWarmUpSeconds);
    g_allocations = 0;
    const Count c = CountFrames(kSteadySeconds);
    std::printf("%s, %.0f s after a %.0f s warm-up: %lld steady frames", kStage, kSteadySeconds, kWarmUpSeconds,
                c.frames);
    if (c.loadFrames > 0)
      std::printf(" (and %lld frames at or just after a scene load, %lld allocations)", c.loadFrames,
                  c.loadAllocations);
    std::printf("\nallocations: %lld, worst steady frame %lld\n", c.allocations, c.worst);
    std::printf("allocations per frame: %.2f\n",
                c.frames > 0 ? static_cast<double>(c.allocations) / static_cast<double>(c.frames) : 0.0);
    if (g_trace) {
      std::sort(g_traces, g_traces + g_traceUsed, [](const TraceSlot& a, const TraceSlot& b) { return a.count > b.count; });
      for (int i = 0; i < g_traceUsed && i < 40; ++i) {
        std::printf("\n%lld allocations from:\n", g_traces[i].count);
        std::fflush(stdout);
        backtrace_symbols_fd(g_traces[i].frames, g_traces[i].depth, STDOUT_FILENO);
      }
    }
  } else {
    rc = 1;
  }

  // Level after level: what one level leaves behind shows as growth.
  double first = 0, last = 0;
  for (int level = 1; level <= kLevels && rc == 0; ++level) {
    if (!Load(kStage)) {
      rc = 1;
      break;
    }
    RunFrames(kLevelSeconds);
    if (level == 1) first = HeapInUse();
    if (level == kLevels) last = HeapInUse();
  }
  Engine::onFixedStepEnd = nullptr;
  if (rc == 0) {
    std::printf("\n%d levels of %.0f s: heap in use after the first %.1f kB, after the last %.1f kB\n", kLevels,
                kLevelSeconds, first / 1024, last / 1024);
    std::printf("heap growth over %d levels: %.1f kB\n", kLevels - 1, (last - first) / 1024);
  }

  Engine::Shutdown();
  AudioSystem::Shutdown();
  StoredSettings::Close();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}

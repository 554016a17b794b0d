// The whole game, headless, as a phone would run it: a stage against real time, and the cost
// of a frame as the number of fighters grows.
//
//  BM_StageRealTime   "ChallengeSingle1" loaded as the app's headless run loads it, then 60 s of
//                     frames at 1/60 s; reports simulated seconds per wall second.
//  BM_Fighters/N      a big floor, the three scene-wide drivers and N AI fighter roots on a grid
//                     close enough to find each other; after a warm-up that lets the AI start
//                     deciding, the cost of one simulated second in wall milliseconds.
//
// After the benchmarks a table of the figures, the line "cost(32 fighters) / cost(4 fighters): X"
// and the line "headless real-time factor: X".
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "ai/ai_manager.h"
#include "combat/down_manager.h"
#include "content/content.h"
#include "content/fighter_roots.h"
#include "fighter/balance_manager.h"
#include "platform/audio/audio_system.h"
#include "platform/data_folder.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameDt = 1.0 / 60.0;
constexpr double kStageSeconds = 60;
constexpr double kFighterWarmUp = 4;    // the AI begins deciding 3 s after start
constexpr double kFighterSeconds = 10;  // measured after the warm-up
constexpr float kFighterSpacing = 3;    // metres between neighbours: they meet and fight

std::map<int, double> g_msPerSimSecond;  // by fighter count
double g_realTimeFactor = 0;
std::string g_stageEnd;

// One engine for the whole program, set up as the app's headless run does, with a scratch
// data folder so that stored settings never touch the user's.
class Session {
 public:
  static Session& Get() {
    static Session s;
    return s;
  }
  // A fresh run from the named scene: engine state, stored settings and log reset.
  void Begin(const std::string& scene) {
    Engine::Shutdown();
    Engine::Init({true, 1, dir_.string()});
    Debug::ClearLog();
    StoredSettings::DeleteAll();  // every run starts at level 1 with the default fighter
    if (!SceneManager::LoadSceneNow(scene)) std::fprintf(stderr, "bench_game: no scene \"%s\"\n", scene.c_str());
  }
  ~Session() {
    Engine::Shutdown();
    AudioSystem::Shutdown();
    StoredSettings::Close();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

 private:
  Session() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ragbrawl-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) dir_ = pattern;
    Debug::SetEcho(false);
    Content::RegisterAll();
    for (int n : {1, 2, 4, 8, 16, 32}) SceneManager::Register(FighterScene(n), [n](Scene& s) { BuildFighters(s, n); });
    Engine::Init({true, 1, dir_.string()});
    DataFolder::Resolve(dir_.string());
    StoredSettings::Open(DataFolder::Path() / "settings.json");
    AudioSystem::Init(true);
  }

 public:
  static std::string FighterScene(int n) { return "SandboxBenchFighters" + std::to_string(n); }

 private:
  static void BuildFighters(Scene& s, int n) {
    GameObject* floor = s.CreateGameObject("Floor");
    floor->tag = "Floor";
    floor->transform()->SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->size = {200, 1, 200};
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const float half = kFighterSpacing * static_cast<float>(side - 1) / 2;
    for (int i = 0; i < n; ++i) {
      const Vector3 at(kFighterSpacing * static_cast<float>(i % side) - half, 0,
                       kFighterSpacing * static_cast<float>(i / side) - half);
      GameObject* root = Content::SpawnFighterRoot(s, false, at);
      root->name = "AI" + std::to_string(i + 1);
      if (Math::SqrMagnitude(at) > 1e-6f) root->transform()->SetRotation(Math::LookRotation(-at));
    }
    s.CreateGameObject("BalanceManager")->AddComponent<BalanceManager>();
    s.CreateGameObject("DownManager")->AddComponent<DownManager>();
    s.CreateGameObject("AIManager")->AddComponent<AIManager>();
  }

  std::filesystem::path dir_;
};

// Wall seconds for frames covering the given simulated seconds.
double RunFrames(double seconds) {
  const long long frames = static_cast<long long>(seconds / kFrameDt + 0.5);
  const auto t0 = Clock::now();
  for (long long f = 0; f < frames && !Application::quitRequested(); ++f) {
    Engine::Frame(kFrameDt);
    AudioSystem::Update(kFrameDt);
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_StageRealTime(benchmark::State& state) {
  double best = 0;
  for (auto _ : state) {
    Session::Get().Begin("ChallengeSingle1");
    const double wall = RunFrames(kStageSeconds);
    state.SetIterationTime(wall);
    best = std::max(best, kStageSeconds / wall);
    if (Scene* s = SceneManager::GetActiveScene()) g_stageEnd = s->name();
  }
  state.counters["sim_per_wall"] = best;
  g_realTimeFactor = best;
}

void BM_Fighters(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double best = 1e300;
  for (auto _ : state) {
    Session::Get().Begin(Session::FighterScene(n));
    RunFrames(kFighterWarmUp);
    const double wall = RunFrames(kFighterSeconds);
    state.SetIterationTime(wall);
    best = std::min(best, wall / kFighterSeconds * 1000);
  }
  state.counters["ms_per_sim_s"] = best;
  g_msPerSimSecond[n] = best;
}

BENCHMARK(BM_StageRealTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Fighters)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Best of the iterations: the machine's other load only ever makes a run slower.
  if (!g_msPerSimSecond.empty()) {
    std::printf("\nfighters  ms per simulated s  real-time factor  per fighter (ms)\n");
    for (auto& [n, ms] : g_msPerSimSecond)
      std::printf("%8d  %18.1f  %16.1f  %16.2f\n", n, ms, 1000 / ms, ms / n);
    // Linear growth would be 8: what more a fighter costs as the brawl gets crowded.
    if (g_msPerSimSecond.count(4) && g_msPerSimSecond.count(32) && g_msPerSimSecond[4] > 0)
      std::printf("\ncost(32 fighters) / cost(4 fighters): %.1f\n", g_msPerSimSecond[32] / g_msPerSimSecond[4]);
  }
  if (g_realTimeFactor > 0) {
    std::printf("\nChallengeSingle1, %.0f s at 1/60 s (ended in \"%s\")\n", kStageSeconds, g_stageEnd.c_str());
    std::printf("headless real-time factor: %.1f\n", g_realTimeFactor);
  }
  return 0;
}

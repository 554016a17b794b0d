// What online play costs on the wire and in time, from a real brawl and a real server.
//
//  BM_SnapshotBytes/H  "SandboxBrawl" (four AI fighters) run headless for 20 s; every 60/H
//                      frames its fighters are taken as a snapshot (trunk pose, ten limb
//                      rotations, state) and encoded whole and as a delta against the one the
//                      client acknowledged a round trip earlier (three snapshots back at 30 Hz,
//                      two at 20 Hz). Counters: bytes whole, bytes delta, kB/s per client.
//  BM_RoundTrip        a RoomServer on 127.0.0.1 and one native client in its room: 1000 pings
//                      one after another; median and 99th percentile in microseconds.
//
// After the benchmarks, a table of the figures.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "content/content.h"
#include "fighter/role_game.h"
#include "online/protocol.h"
#include "online/room_server.h"
#include "online/snapshot.h"
#include "platform/audio/audio_system.h"
#include "platform/data_folder.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/transform.h"

namespace {
using namespace Online;
using Clock = std::chrono::steady_clock;

struct Figures {
  double whole = 0, delta = 0, kBps = 0;
  std::map<size_t, std::array<double, 3>> byFighters;  // count -> whole sum, delta sum, snapshots
};
std::map<int, Figures> g_bytes;  // by snapshots per second
double g_rttMedian = 0, g_rttP99 = 0;

FighterSnapshot Fighter(RoleGame* rig, uint8_t id) {
  FighterSnapshot f;
  f.id = id;
  f.kind = static_cast<uint8_t>(rig->roleType);
  f.health = 3;
  f.trunk.position = rig->body->transform()->position();
  f.trunk.rotation = rig->body->transform()->rotation();
  for (GameObject* part : {rig->chest.Get(), rig->head.Get(), rig->leftArm.Get(), rig->leftForeArm.Get(),
                           rig->lefthand.Get(), rig->rightArm.Get(), rig->rightForeArm.Get(), rig->righthand.Get(),
                           rig->leftLeg.Get(), rig->rightLeg.Get()})
    f.joints.push_back(part ? part->transform()->localRotation() : Quaternion(1, 0, 0, 0));
  return f;
}

void BM_SnapshotBytes(benchmark::State& state) {
  const int hz = static_cast<int>(state.range(0));
  const int framesPer = 60 / hz;
  const size_t lag = hz >= 30 ? 3 : 2;  // about 100 ms of acknowledgement delay
  const StageBounds bounds;
  Figures fig;
  for (auto _ : state) {
    std::string dir = (std::filesystem::temp_directory_path() / "ragbrawl-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return state.SkipWithError("no scratch folder");
    Engine::Init({true, 1, dir});
    DataFolder::Resolve(dir);
    StoredSettings::Open(DataFolder::Path() / "settings.json");
    AudioSystem::Init(true);
    SceneManager::LoadSceneNow("SandboxBrawl");
    std::vector<Online::QuantisedSnapshot> sent;
    std::map<RoleGame*, uint8_t> ids;  // a fighter keeps its id while it lives
    double wholeSum = 0, deltaSum = 0;
    int n = 0;
    for (int frame = 1; frame <= 20 * 60; ++frame) {
      Engine::Frame(1.0 / 60.0);
      if (frame % framesPer) continue;
      Snapshot s;
      s.id = static_cast<uint32_t>(sent.size() + 1);
      s.tick = static_cast<uint32_t>(frame);
      s.timer = 100 - frame / 60.0f;
      for (RoleGame* rig : FindObjectsOfType<RoleGame>())
        if (rig->body && rig->body->GetComponent<Rigidbody>()) {  // not the animated copies
          auto [it, added] = ids.try_emplace(rig, static_cast<uint8_t>(ids.size()));
          s.fighters.push_back(Fighter(rig, it->second));
        }
      Online::QuantisedSnapshot q = SnapshotCodec::Quantise(s, bounds);
      const size_t whole = SnapshotCodec::Encode(q, nullptr).size() + 1;
      if (sent.size() >= lag) {
        const size_t delta = SnapshotCodec::Encode(q, &sent[sent.size() - lag]).size() + 1;
        wholeSum += static_cast<double>(whole);
        deltaSum += static_cast<double>(delta);
        ++n;
        auto& by = fig.byFighters[q.fighters.size()];  // skills spawn clones: more fighters
        by[0] += static_cast<double>(whole);
        by[1] += static_cast<double>(delta);
        by[2] += 1;
      }
      sent.push_back(std::move(q));
    }
    Engine::Shutdown();
    AudioSystem::Shutdown();
    StoredSettings::Close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    fig.whole = wholeSum / n;
    fig.delta = deltaSum / n;
    fig.kBps = fig.delta * hz / 1000.0;
  }
  state.counters["bytes_whole"] = fig.whole;
  state.counters["bytes_delta"] = fig.delta;
  state.counters["kB_per_s"] = fig.kBps;
  g_bytes[hz] = fig;
}

void BM_RoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    Online::RoomServer rooms;
    net::ServerConfig cfg;
    cfg.port = 0;
    cfg.workers = 1;
    std::string error;
    if (!rooms.Start(cfg, error)) return state.SkipWithError(error.c_str());
    auto client = net::Client::Create();
    client->Open("ws://127.0.0.1:" + std::to_string(rooms.Port()) + "/r/new");
    auto wait = [&](Online::MessageType t, net::Bytes& m) {
      const auto end = Clock::now() + std::chrono::seconds(2);
      while (Clock::now() < end) {
        if (client->Receive(m) && !m.empty() && m[0] == static_cast<uint8_t>(t)) return true;
        std::this_thread::yield();
      }
      return false;
    };
    const auto open = Clock::now() + std::chrono::seconds(2);
    while (client->GetState() == net::Client::State::Connecting && Clock::now() < open) std::this_thread::yield();
    net::Bytes m;
    client->Send(Online::Encode(Online::Hello{}));
    if (!wait(Online::MessageType::Welcome, m)) return state.SkipWithError("no welcome");
    std::vector<double> us;
    for (uint32_t i = 0; i < 1000; ++i) {
      const auto t0 = Clock::now();
      client->Send(Online::Encode(Online::Ping{i}));
      if (!wait(Online::MessageType::Pong, m)) return state.SkipWithError("no pong");
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      // Under the message rate a room allows (150 a second with a burst of 100).
      if (i % 90 == 89) std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    std::sort(us.begin(), us.end());
    g_rttMedian = us[us.size() / 2];
    g_rttP99 = us[us.size() * 99 / 100];
    client->Close();
    rooms.Stop();
  }
  state.counters["median_us"] = g_rttMedian;
  state.counters["p99_us"] = g_rttP99;
}

BENCHMARK(BM_SnapshotBytes)->Arg(30)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  Debug::SetEcho(false);
  Content::RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nsnapshots of SandboxBrawl (10 limbs a fighter), delta against the one acknowledged ~100 ms before:\n");
  for (const auto& [hz, f] : g_bytes) {
    std::printf("  %2d Hz: whole %.0f bytes, delta %.0f bytes on average, %.2f kB/s per client\n", hz, f.whole, f.delta,
                f.kBps);
    double all = 0;
    for (const auto& [n, by] : f.byFighters) all += by[2];
    for (const auto& [n, by] : f.byFighters)
      std::printf("         %zu fighters (%.0f%% of the snapshots): whole %.0f bytes, delta %.0f bytes\n", n,
                  100 * by[2] / all, by[0] / by[2], by[1] / by[2]);
  }
  std::printf("loopback round trip (ping to pong through a room): median %.0f us, p99 %.0f us\n", g_rttMedian,
              g_rttP99);
  return 0;
}

// What online play costs on the wire and in time, from a real brawl and a real server.
//
//  BM_SnapshotBytes/H  "SandboxBrawl" (four AI fighters) run headless for 20 s; every 60/H
//                      frames its fighters are taken as a snapshot (trunk pose, ten limb
//                      rotations, state) and encoded whole and as a delta against the one the
//                      client acknowledged a round trip earlier (three snapshots back at 30 Hz,
//                      two at 20 Hz). Counters: bytes whole, bytes delta, kB/s per client.
//  BM_RoomTransport/R  R rooms on a RoomServer on 127.0.0.1, four native clients each sending a
//                      command a tick and acknowledging every snapshot; each room's match is a
//                      stand-in that moves four fighters' trunks and ten limbs (no physics), so
//                      what is measured is the rooms' and the transport's work: process CPU per
//                      room (clients included, so an upper bound) over 4 s, for 1 and 8 rooms.
//  BM_RoundTrip        a RoomServer on 127.0.0.1 and one native client in its room: 1000 pings
//                      one after another; median and 99th percentile in microseconds.
//
// After the benchmarks, a table of the figures.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "content/content.h"
#include "fighter/role_game.h"
#include "online/bits.h"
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

// Four fighters turning and swinging: the shape and churn of a fight's snapshot without its cost.
class SwingingMatch final : public RoomMatch {
 public:
  void SetHuman(int, bool, uint8_t) override {}
  void Command(int, const FighterCommand&) override {}
  void Tick() override { ++tick_; }
  void TakeSnapshot(Snapshot& s) override {
    for (int f = 0; f < 4; ++f) {
      FighterSnapshot fs;
      fs.id = static_cast<uint8_t>(f);
      const float a = static_cast<float>(tick_) * 0.02f + static_cast<float>(f);
      fs.trunk.position = {std::cos(a) * 5, 1 + 0.2f * std::sin(3 * a), std::sin(a) * 5};
      fs.trunk.rotation = glm::angleAxis(a, Vector3(0, 1, 0));
      for (int j = 0; j < 10; ++j)
        fs.joints.push_back(glm::angleAxis(std::sin(4 * a + static_cast<float>(j)), Vector3(1, 0, 0)));
      s.fighters.push_back(fs);
    }
  }
  StageBounds Bounds() const override { return {}; }

 private:
  int tick_ = 0;
};

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::map<int, double> g_cpuPerRoom;  // by rooms: share of one core

void BM_RoomTransport(benchmark::State& state) {
  const int roomsWanted = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RoomServerConfig rc;
    rc.makeMatch = [](const std::string&, const MatchStart&) { return std::make_unique<SwingingMatch>(); };
    rc.autoStartStage = "Swinging";  // the room's match starts once its four have sat
    rc.autoStartHumans = 4;
    RoomServer rooms(rc);
    net::ServerConfig cfg;
    cfg.port = 0;
    cfg.maxConnectionsPerAddress = 4 * roomsWanted + 4;
    std::string error;
    if (!rooms.Start(cfg, error)) return state.SkipWithError(error.c_str());
    const std::string base = "ws://127.0.0.1:" + std::to_string(rooms.Port());
    struct Player {
      std::unique_ptr<net::Client> c = net::Client::Create();
      int seat = -1;
      uint32_t tick = 0;
    };
    std::vector<Player> players(static_cast<size_t>(4 * roomsWanted));
    auto settle = [](net::Client& c) {
      const auto end = Clock::now() + std::chrono::seconds(3);
      while (c.GetState() == net::Client::State::Connecting && Clock::now() < end) std::this_thread::yield();
    };
    auto until = [](net::Client& c, MessageType t, net::Bytes& m) {
      const auto end = Clock::now() + std::chrono::seconds(3);
      while (Clock::now() < end)
        if (c.Receive(m) && !m.empty() && m[0] == static_cast<uint8_t>(t)) return true;
      return false;
    };
    for (int r = 0; r < roomsWanted; ++r) {
      std::string code;
      for (int i = 0; i < 4; ++i) {
        Player& p = players[static_cast<size_t>(4 * r + i)];
        p.c->Open(base + (i == 0 ? "/r/new" : "/r/" + code));
        settle(*p.c);
        p.c->Send(Encode(Hello{}));
        net::Bytes m;
        Welcome w;
        if (!until(*p.c, MessageType::Welcome, m) || !Decode(m, w)) return state.SkipWithError("no welcome");
        code = w.code;
        p.c->Send(Encode(Join{}));
        Joined j;
        if (!until(*p.c, MessageType::Joined, m) || !Decode(m, j)) return state.SkipWithError("no seat");
        p.seat = j.seat;
      }
    }
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = Clock::now();
    auto next = wall0;
    while (Clock::now() - wall0 < std::chrono::seconds(4)) {
      next += std::chrono::microseconds(16667);
      for (Player& p : players) {
        Commands c;
        c.seat = static_cast<uint8_t>(p.seat);
        c.newestTick = ++p.tick;
        c.commands = {WireCommand{30, 40, 0}};
        p.c->Send(Encode(c));
        net::Bytes m;
        uint32_t newest = 0;
        while (p.c->Receive(m)) {
          uint32_t baseId = 0;  // a snapshot's own id is its first 32 bits
          if (SnapshotCodec::BaseId(SnapshotBytes(m), baseId)) newest = std::max(newest, BitReader(SnapshotBytes(m)).Get(32));
        }
        if (newest) p.c->Send(Encode(Ack{newest}));
      }
      std::this_thread::sleep_until(next);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    g_cpuPerRoom[roomsWanted] = (ProcessCpuSeconds() - cpu0) / wall / roomsWanted;
    players.clear();
    rooms.Stop();
  }
  state.counters["core_share_per_room"] = g_cpuPerRoom[roomsWanted];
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
BENCHMARK(BM_RoomTransport)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);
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
  for (const auto& [rooms, share] : g_cpuPerRoom)
    std::printf("%d room(s) of 4 clients at 30 Hz: %.2f%% of a core per room (server and clients, no physics)\n", rooms,
                100 * share);
  std::printf("loopback round trip (ping to pong through a room): median %.0f us, p99 %.0f us\n", g_rttMedian,
              g_rttP99);
  return 0;
}

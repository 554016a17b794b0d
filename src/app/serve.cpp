// ragbrawl --serve: the page's files and the online rooms from one process, until Ctrl-C,
// SIGTERM or --seconds.
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/interrupt.h"
#include "app/report.h"
#include "online/process_match.h"
#include "online/registry.h"
#include "online/room_server.h"
#include "platform/debug.h"

#ifndef RAGBRAWL_WEB_ROOT
#define RAGBRAWL_WEB_ROOT ""
#endif

namespace {
// Each room's latest summary from its match process, for --report.
struct RoomReports {
  std::mutex mutex;
  std::map<std::string, std::string> byRoom;  // code -> JSON
};

// The report: each room's matches, scene loads, and its first match's deaths and champion as
// fighter ids (what a client can tell from the room's events).
std::string ServeReport(RoomReports& reports) {
  nlohmann::json rooms = nlohmann::json::array();
  std::lock_guard lock(reports.mutex);
  for (const auto& [code, text] : reports.byRoom) {
    nlohmann::json r = nlohmann::json::parse(text, nullptr, false);
    if (r.is_discarded()) continue;
    r["code"] = code;
    nlohmann::json deaths = nlohmann::json::array(), champion = nullptr, lastWinner = nullptr;
    if (!r["matches"].empty())
      for (const auto& e : r["matches"][0]["events"]) {
        const std::string subject = e.value("subject", "");
        if (!r["fighterIds"].contains(subject)) continue;
        if (e["type"] == "death") deaths.push_back(r["fighterIds"][subject]);
        if (e["type"] == "crown") champion = r["fighterIds"][subject];
        if (e["type"] == "level") lastWinner = r["fighterIds"][subject];
      }
    r["deaths"] = deaths;
    // The crown's wearer; without a crown (the match went on to the next stage), its last level's winner.
    r["champion"] = champion.is_null() ? lastWinner : champion;
    rooms.push_back(std::move(r));
  }
  return nlohmann::json{{"rooms", rooms}}.dump(2) + "\n";
}
}  // namespace

int RunServe(const AppOptions& o) {
  net::ServerConfig cfg;
  cfg.host = o.host;
  cfg.port = static_cast<uint16_t>(o.port);
  cfg.webRoot = o.webRoot.empty() ? RAGBRAWL_WEB_ROOT : o.webRoot;
  std::error_code ec;
  if (o.webRoot.empty() && !std::filesystem::is_regular_file(std::filesystem::path(cfg.webRoot) / "index.html", ec)) {
    Debug::Log("serve: no web build in \"" + cfg.webRoot + "\" (scripts/web build makes it); serving rooms only");
    cfg.webRoot.clear();
  }
  cfg.origins = o.origins;
  cfg.certFile = o.certFile;
  cfg.keyFile = o.keyFile;
  RoomReports reports;
  Online::RoomServerConfig roomCfg;
  Online::ProcessMatchConfig matchCfg;
  matchCfg.program = "/proc/self/exe";
  matchCfg.stage = o.scene.empty() ? "ChallengeSingle1" : o.scene;
  matchCfg.humans = o.roomHumans;
  matchCfg.onSummary = [&reports](const std::string& code, const std::string& json) {
    std::lock_guard lock(reports.mutex);
    reports.byRoom[code] = json;
  };
  std::atomic<unsigned long long> roomsMade{0};
  // Each room its own seed: --seed for the first, one more for each after.
  roomCfg.makeMatch = [&matchCfg, &roomsMade, &o](const std::string& code) {
    return Online::StartProcessMatch(matchCfg, code, o.seed + roomsMade++);
  };
  roomCfg.tickSeconds = 1.0 / (60.0 * o.speed);
  roomCfg.snapshotEveryTicks = 60 / o.snapshotHz;
  const std::string host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
  if (!o.registry.empty() && o.publicUrl.empty() && (o.host == "0.0.0.0" || o.host == "::")) {
    std::fprintf(stderr, "ragbrawl: --serve --registry on every interface needs --public ws://ADDRESS:PORT\n");
    return 2;
  }
  Online::RegistryConfig regCfg;
  Online::ParseRedisUrl(o.registry, regCfg.host, regCfg.port);
  regCfg.capacity = roomCfg.maxRooms;
  regCfg.protocol = Online::kProtocolVersion;
  regCfg.version = RAGBRAWL_VERSION;
  Online::Registry registry(regCfg);
  if (!o.registry.empty()) {
    roomCfg.placeRoom = [&registry](bool hereOnly, bool hereOk, Online::PlacementDone done) {
      registry.PlaceNewRoom(hereOnly, hereOk, std::move(done));
    };
    roomCfg.findRoom = [&registry](const std::string& code, Online::PlacementDone done) {
      registry.FindRoom(code, std::move(done));
    };
    roomCfg.roomClosed = [&registry](const std::string& code) { registry.RoomClosed(code); };
    roomCfg.canOpenRooms = [&registry] { return registry.Up(); };
  }
  Online::RoomServer rooms(roomCfg);
  std::string error;
  CatchInterrupts();
  if (!rooms.Start(cfg, error)) {
    std::fprintf(stderr, "ragbrawl: --serve: %s\n", error.c_str());
    ReleaseInterrupts();
    return 2;
  }
  const std::string port = std::to_string(rooms.Port());
  if (!o.registry.empty())
    registry.Start(!o.publicUrl.empty() ? o.publicUrl : (o.certFile.empty() ? "ws://" : "wss://") + host + ":" + port);
  std::printf("ragbrawl: serving %s://%s:%s/ (rooms at /r/CODE, %d worker threads)\n",
              o.certFile.empty() ? "http" : "https", host.c_str(), port.c_str(), rooms.Workers());
  std::fflush(stdout);
  if (o.host == "0.0.0.0" && o.origins.empty())
    Debug::Log(std::string("serve: pages opened by this machine's network address need --origin ") +
               (o.certFile.empty() ? "http" : "https") + "://ADDRESS:" + port);
  const auto start = std::chrono::steady_clock::now();
  auto since = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  };
  // SIGTERM drains: no new rooms, running matches finish (up to --drain-seconds), then the end.
  std::chrono::steady_clock::time_point drainStart;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int signal = InterruptSignal();
    if (signal == SIGTERM && !rooms.Draining() && o.drainSeconds > 0 && rooms.Rooms() > 0) {
      drainStart = std::chrono::steady_clock::now();
      rooms.Drain();
      registry.SetDraining(true);
      net::Server::Log("serve: SIGTERM: draining " + std::to_string(rooms.Rooms()) + " rooms for up to " +
                       std::to_string(static_cast<int>(o.drainSeconds)) + " s");
    }
    if (signal && (!rooms.Draining() || rooms.Rooms() == 0 || since(drainStart) >= o.drainSeconds)) break;
    if (!signal && o.secondsGiven && since(start) >= o.seconds) break;
  }
  const int sig = InterruptSignal();
  if (rooms.Rooms() > 0) rooms.CloseRooms("服务器已关闭，房间已结束");
  registry.Stop();  // leaves the registry before the rooms' connections go
  rooms.Stop();
  Online::WaitForMatchProcesses();
  ReleaseInterrupts();
  if (!o.report.empty() && !WriteReport(o.report, ServeReport(reports))) return 1;
  net::Server::Log(sig ? std::string("serve: stopped by ") + InterruptName(sig) : "serve: stopped");
  return sig ? 128 + sig : 0;
}

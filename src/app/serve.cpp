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
#include "content/stage_catalogue.h"
#include "online/process_match.h"
#include "online/registry.h"
#include "online/room_server.h"
#include "platform/debug.h"

#ifndef RAGBRAWL_WEB_ROOT
#define RAGBRAWL_WEB_ROOT ""
#endif

namespace {
// Each room's matches as they end, for --report: each one's summary from its match process.
struct RoomReports {
  std::mutex mutex;
  std::map<std::string, nlohmann::json> byRoom;  // code -> array of matches
};

// The report: each room's matches (the match's record, its scene loads, deaths and champion as
// fighter ids, the champion's seat), and at the top of the room its first finished match's
// scene loads, deaths and champion (what a client tells from the room's events).
std::string ServeReport(RoomReports& reports) {
  nlohmann::json rooms = nlohmann::json::array();
  std::lock_guard lock(reports.mutex);
  for (const auto& [code, matches] : reports.byRoom) {
    nlohmann::json r{{"code", code}, {"matches", matches}};
    for (const auto& m : matches)
      if (m.value("finished", false)) {
        for (const char* key : {"sceneLoads", "fighterIds", "deaths", "champion"}) r[key] = m[key];
        break;
      }
    rooms.push_back(std::move(r));
  }
  return nlohmann::json{{"rooms", rooms}}.dump(2) + "\n";
}

// The match a summary tells, flat: its record with what the match process made of it.
nlohmann::json MatchEntry(const Online::MatchStart& start, const Online::MatchEnd& end) {
  nlohmann::json j = nlohmann::json::parse(end.summary, nullptr, false);
  nlohmann::json entry = end.finished && j.is_object() && j["match"].is_object() ? j["match"] : nlohmann::json::object();
  entry["number"] = start.number;
  entry["stage"] = start.stage;
  entry["finished"] = end.finished && j.is_object();
  if (entry["finished"])
    for (const char* key : {"sceneLoads", "fighterIds", "deaths", "champion", "championSeat", "network"}) entry[key] = j[key];
  return entry;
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
  for (const Content::StageRow& row : Content::Stages()) roomCfg.stages.push_back(row.scene);
  roomCfg.autoStartStage = o.autostart;
  roomCfg.autoStartHumans = o.roomHumans;
  roomCfg.onMatchEnd = [&reports](const std::string& code, const Online::MatchStart& start,
                                  const Online::MatchEnd& end) {
    nlohmann::json entry = MatchEntry(start, end);
    std::lock_guard lock(reports.mutex);
    nlohmann::json& matches = reports.byRoom[code];
    if (!matches.is_array()) matches = nlohmann::json::array();
    matches.push_back(std::move(entry));
  };
  std::atomic<int> boundPort{o.port};
  std::atomic<unsigned long long> matchesMade{0};
  // Each match its own seed: --seed for the first, one more for each after.
  roomCfg.makeMatch = [&boundPort, &matchesMade, &o](const std::string& code, const Online::MatchStart& start) {
    const Online::ProcessMatchConfig cfg{"/proc/self/exe", o.host, boundPort.load()};
    return Online::StartProcessMatch(cfg, code, start, o.seed + matchesMade++);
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
  // Match folders left by servers killed outright (their match processes gone too).
  Online::RemoveStaleMatchFolders();
  std::string error;
  CatchInterrupts();
  if (!rooms.Start(cfg, error)) {
    std::fprintf(stderr, "ragbrawl: --serve: %s\n", error.c_str());
    ReleaseInterrupts();
    return 2;
  }
  boundPort = rooms.Port();
  const std::string port = std::to_string(rooms.Port());
  if (!o.registry.empty())
    registry.Start(!o.publicUrl.empty() ? o.publicUrl : (o.certFile.empty() ? "ws://" : "wss://") + host + ":" + port);
  std::printf("ragbrawl: serving %s://%s/ (rooms at /r/CODE, %d worker threads)\n",
              o.certFile.empty() ? "http" : "https", net::HostPort(o.host, rooms.Port()).c_str(), rooms.Workers());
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

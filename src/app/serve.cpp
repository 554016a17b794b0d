// ragbrawl --serve: the page's files and the online rooms from one process, until Ctrl-C,
// SIGTERM or --seconds.
#include <atomic>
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
  Online::RoomServer rooms(roomCfg);
  std::string error;
  CatchInterrupts();
  if (!rooms.Start(cfg, error)) {
    std::fprintf(stderr, "ragbrawl: --serve: %s\n", error.c_str());
    ReleaseInterrupts();
    return 2;
  }
  boundPort = rooms.Port();
  const std::string port = std::to_string(rooms.Port());
  std::printf("ragbrawl: serving %s://%s/ (rooms at /r/CODE, %d worker threads)\n",
              o.certFile.empty() ? "http" : "https", net::HostPort(o.host, rooms.Port()).c_str(), rooms.Workers());
  std::fflush(stdout);
  if (o.host == "0.0.0.0" && o.origins.empty())
    Debug::Log(std::string("serve: pages opened by this machine's network address need --origin ") +
               (o.certFile.empty() ? "http" : "https") + "://ADDRESS:" + port);
  const auto start = std::chrono::steady_clock::now();
  while (!InterruptSignal()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (o.secondsGiven &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= o.seconds)
      break;
  }
  const int sig = InterruptSignal();
  rooms.Stop();
  Online::WaitForMatchProcesses();
  ReleaseInterrupts();
  if (!o.report.empty() && !WriteReport(o.report, ServeReport(reports))) return 1;
  net::Server::Log(sig ? std::string("serve: stopped by ") + InterruptName(sig) : "serve: stopped");
  return sig ? 128 + sig : 0;
}

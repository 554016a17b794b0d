/*
 * Gathers one run's figures into a JSON text and writes it to a file or stdout. ReportBeginRun
 * starts the fighter and camera samplers, the step and tick calls feed them during the run, and
 * BuildReport reads them along with the records the engine, scenes, telemetry and match log keep
 * themselves. WriteReport gets the finished text, so a failure it logs is not in that report.
 */
#include "app/report.h"
#include "app/online_client.h"

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/fighter_report.h"
#include "app/fighter_report_ai.h"
#include "app/interrupt.h"
#include "platform/atomic_file.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "app/match_log.h"
#include "match/camera_view_watch.h"
#include "platform/telemetry.h"
#include "platform/time.h"

void ReportBeginRun() {
  FighterReportBegin();
  CameraViewWatch::Begin();
}
void ReportSampleStep() { FighterReportSample(); }
void ReportSampleTick() { CameraViewWatch::SampleTick(); }

std::string BuildReport(const AppOptions& o, const RunFigures& fig) {
  nlohmann::json j;
  Scene* s = SceneManager::GetActiveScene();
  j["scene"] = s ? s->name() : "";
  j["seed"] = o.seed;
  j["frames"] = fig.frames;
  j["ticks"] = Engine::ticks();
  j["interrupted"] = fig.interruptedBy != 0;
  if (fig.interruptedBy) j["signal"] = InterruptName(fig.interruptedBy);
  j["physicsSteps"] = Engine::physicsSteps();
  j["simSeconds"] = Time::timeAsDouble;
  j["wallSeconds"] = fig.wallSeconds;
  // 60 simulated seconds in 15 real ones give 4; a run without measured time gives 0 instead of a
  // division by zero.
  j["realTimeFactor"] = fig.wallSeconds > 0 ? Time::timeAsDouble / fig.wallSeconds : 0.0;
  if (fig.windowed) j["drawCallsPerFrame"] = fig.drawCallsPerFrame;
  if (fig.windowed && !fig.frameBudget.empty()) j["frameBudget"] = nlohmann::json::parse(fig.frameBudget, nullptr, false);
  else j["drawCalls"] = 0;
  j["sceneLoads"] = SceneManager::LoadHistory();
  j["sceneLoadCount"] = SceneManager::LoadCount();
  // The false turns parse exceptions off, so malformed text cannot abort the report here.
  j["settings"] = nlohmann::json::parse(StoredSettings::ToJson(), nullptr, false);
  j["fighters"] = FighterReportJson();
  // Extends the list stored just above, so it has to come after that assignment, which would
  // overwrite its additions.
  FighterReportAddAI(j["fighters"]);
  auto& events = j["events"] = nlohmann::json::array();
  for (const auto& e : Telemetry::Events()) {
    nlohmann::json ev{{"time", e.time}, {"type", e.type}};
    // Empty fields are left out: a reader takes a missing subject or detail as empty.
    if (!e.subject.empty()) ev["subject"] = e.subject;
    if (!e.detail.empty()) ev["detail"] = e.detail;
    events.push_back(ev);
  }
  const CameraViewFigures& view = CameraViewWatch::Figures();
  j["camera"] = {{"playingTicks", view.playingTicks},       {"playerCutOff", view.playerCutOff},
                 {"playerBlocked", view.playerBlocked},     {"threatTicks", view.threatTicks},
                 {"threatOutOfView", view.threatOutOfView}, {"spectatingTicks", view.spectatingTicks},
                 {"watchedCutOff", view.watchedCutOff},     {"watchedBlocked", view.watchedBlocked}};
  j["matches"] = MatchLog::Summaries();
  if (OnlineClient::Active()) j["online"] = OnlineClient::Report();
  j["log"] = Debug::Lines();
  // The replace handler swaps invalid UTF-8, say in a log line, for U+FFFD; the default handler
  // would throw and lose the whole report.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool WriteReport(const std::string& target, const std::string& json) {
  if (target == "-") {
    // Output to stdout is buffered, so a full disk may show only at the flush; both results count.
    const bool ok = std::fwrite(json.data(), 1, json.size(), stdout) == json.size() && std::fflush(stdout) == 0;
    if (!ok) Debug::Log("could not write the report to stdout");
    return ok;
  }
  // Like every stored file: a kill or a full disk leaves the old report, never half of the new one.
  // A link given on the command line is the user's own choice of place: the file it names is replaced.
  std::filesystem::path file(target);
  std::error_code ec;
  // symlink_status looks at the link itself, where status would follow it. If the link cannot be
  // resolved, ec is set and the path stays as given.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec)))
    if (std::filesystem::path real = std::filesystem::canonical(file, ec); !ec) file = real;
  std::string error;
  if (!AtomicFile::Write(file, json, error)) {
    Debug::Log("could not write the report to " + target + ": " + error);
    return false;
  }
  return true;
}

#include "app/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/fighter_report.h"
#include "app/fighter_report_ai.h"
#include "app/interrupt.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/telemetry.h"
#include "platform/time.h"

void ReportBeginRun() { FighterReportBegin(); }
void ReportSampleStep() { FighterReportSample(); }

std::string BuildReport(const AppOptions& o, const RunFigures& fig) {
  nlohmann::json j;
  Scene* s = SceneManager::GetActiveScene();
  j["scene"] = s ? s->name() : "";
  j["seed"] = o.seed;
  j["frames"] = fig.frames;
  j["interrupted"] = fig.interruptedBy != 0;
  if (fig.interruptedBy) j["signal"] = InterruptName(fig.interruptedBy);
  j["physicsSteps"] = Engine::physicsSteps();
  j["simSeconds"] = Time::timeAsDouble;
  j["wallSeconds"] = fig.wallSeconds;
  j["realTimeFactor"] = fig.wallSeconds > 0 ? Time::timeAsDouble / fig.wallSeconds : 0.0;
  if (fig.windowed) j["drawCallsPerFrame"] = fig.drawCallsPerFrame;
  if (fig.windowed && !fig.frameBudget.empty()) j["frameBudget"] = nlohmann::json::parse(fig.frameBudget, nullptr, false);
  else j["drawCalls"] = 0;
  j["sceneLoads"] = SceneManager::LoadHistory();
  j["sceneLoadCount"] = SceneManager::LoadCount();
  j["settings"] = nlohmann::json::parse(StoredSettings::ToJson(), nullptr, false);
  j["fighters"] = FighterReportJson();
  FighterReportAddAI(j["fighters"]);
  auto& events = j["events"] = nlohmann::json::array();
  for (const auto& e : Telemetry::Events()) {
    nlohmann::json ev{{"time", e.time}, {"type", e.type}};
    if (!e.subject.empty()) ev["subject"] = e.subject;
    if (!e.detail.empty()) ev["detail"] = e.detail;
    events.push_back(ev);
  }
  j["log"] = Debug::Lines();
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool WriteReport(const std::string& target, const std::string& json) {
  if (target == "-") {
    const bool ok = std::fwrite(json.data(), 1, json.size(), stdout) == json.size() && std::fflush(stdout) == 0;
    if (!ok) Debug::Log("could not write the report to stdout");
    return ok;
  }
  std::FILE* f = std::fopen(target.c_str(), "wb");
  if (!f) {
    Debug::Log("could not write the report to " + target + ": " + std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(json.data(), 1, json.size(), f) == json.size();
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) Debug::Log("could not write the report to " + target + ": " + std::strerror(errno));
  return ok;
}

#pragma once
// What happened in a run, for the headless report: time-stamped events and per-fighter counters.
#include <map>
#include <string>
#include <vector>

class GameObject;

struct TelemetryEvent {
  double time = 0;
  std::string type;    // "sceneLoad", "knockDown", "death", "level", "crown", ...
  std::string subject; // usually a fighter root's name
  std::string detail;
};

namespace Telemetry {
void Event(const std::string& type, const std::string& subject = "", const std::string& detail = "");
// Adds to a counter of the fighter root above (or at) go.
void Count(GameObject* go, const std::string& key, double delta = 1);
const std::vector<TelemetryEvent>& Events();
// Counters by fighter root name.
const std::map<std::string, std::map<std::string, double>>& Counters();
double Counter(const std::string& root, const std::string& key);
void Clear();
}  // namespace Telemetry

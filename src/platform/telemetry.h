#pragma once
// What happened in a run, for the headless report: time-stamped events and per-fighter counters.
#include <functional>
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
// Adds to a counter of the object that owns go's counters (see SetCounterOwner).
void Count(GameObject* go, const std::string& key, double delta = 1);
// Which object's name go's counters go under. The game hands the rule in (its fighter roots);
// without one, or when the rule finds none, it is the root of go's hierarchy.
using CounterOwnerRule = std::function<GameObject*(GameObject* go)>;
void SetCounterOwner(CounterOwnerRule rule);
// The name go's counters go under (empty for none).
std::string OwnerName(GameObject* go);
const std::vector<TelemetryEvent>& Events();
// Counters by fighter root name.
const std::map<std::string, std::map<std::string, double>>& Counters();
double Counter(const std::string& root, const std::string& key);
// Clears events and counters; the owner rule stays.
void Clear();
}  // namespace Telemetry

#include "platform/telemetry.h"

#include "platform/game_object.h"
#include "platform/time.h"

namespace {
std::vector<TelemetryEvent> g_events;
std::map<std::string, std::map<std::string, double>> g_counters;
constexpr size_t kMaxEvents = 50000;
}  // namespace

namespace Telemetry {
void Event(const std::string& type, const std::string& subject, const std::string& detail) {
  if (g_events.size() < kMaxEvents) g_events.push_back({Time::timeAsDouble, type, subject, detail});
}

void Count(GameObject* go, const std::string& key, double delta) {
  if (!go) return;
  // The fighter root is the topmost object tagged "Player", else the hierarchy's root.
  Transform* t = go->transform();
  Transform* root = t->root();
  for (Transform* p = t; p; p = p->parent())
    if (p->gameObject()->tag == "Player") root = p;
  g_counters[root->gameObject()->name][key] += delta;
}

const std::vector<TelemetryEvent>& Events() { return g_events; }
const std::map<std::string, std::map<std::string, double>>& Counters() { return g_counters; }

double Counter(const std::string& root, const std::string& key) {
  auto it = g_counters.find(root);
  if (it == g_counters.end()) return 0;
  auto jt = it->second.find(key);
  return jt == it->second.end() ? 0 : jt->second;
}

void Clear() {
  g_events.clear();
  g_counters.clear();
}
}  // namespace Telemetry

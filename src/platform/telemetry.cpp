/*
 * Collects a run's events in a capped list and sums counters in a map keyed by owner name, then
 * counter key; the owner comes from the installed rule or, failing that, the hierarchy root.
 */
#include "platform/telemetry.h"

#include "platform/game_object.h"
#include "platform/time.h"

#include <utility>

namespace {
std::vector<TelemetryEvent> g_events;
std::map<std::string, std::map<std::string, double>> g_counters;
Telemetry::CounterOwnerRule g_owner;
constexpr size_t kMaxEvents = 50000;
}  // namespace

namespace Telemetry {
void Event(const std::string& type, const std::string& subject, const std::string& detail) {
  // Once 50000 events are held, later ones are dropped silently, so the list keeps the earliest.
  if (g_events.size() < kMaxEvents) g_events.push_back({Time::timeAsDouble, type, subject, detail});
}

namespace {
GameObject* Owner(GameObject* go) {
  GameObject* owner = g_owner ? g_owner(go) : nullptr;
  return owner ? owner : go->transform()->root()->gameObject();
}
}  // namespace

void Count(GameObject* go, const std::string& key, double delta) {
  if (!go) return;
  // Owners with equal names share one set of counters; a new key starts at 0.
  g_counters[Owner(go)->name][key] += delta;
}

std::string OwnerName(GameObject* go) { return go ? Owner(go)->name : std::string(); }

void SetCounterOwner(CounterOwnerRule rule) { g_owner = std::move(rule); }

const std::vector<TelemetryEvent>& Events() { return g_events; }
const std::map<std::string, std::map<std::string, double>>& Counters() { return g_counters; }

double Counter(const std::string& root, const std::string& key) {
  // Uses find because operator[] would insert the name asked for.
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

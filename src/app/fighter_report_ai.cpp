/*
 * Fills in fighter entries that are already built, using the name as the key to both the telemetry
 * counters and the live scene object. Counters are added first, since they are looked up by name
 * and need no live root; values taken from components follow if the root is found.
 */
#include "app/fighter_report_ai.h"

#include <nlohmann/json.hpp>
#include <string>

#include "combat/volume_control_single.h"
#include "fighter/create_player_single.h"
#include "platform/game_object.h"
#include "platform/telemetry.h"

namespace {
constexpr const char* kChaseTagPrefix = "chaseTag:";

// The fighter root of that name, if it is still in the scene.
GameObject* RootNamed(const std::string& name) {
  for (GameObject* go : GameObject::FindGameObjectsWithTag("Player"))
    if (go->name == name) return go;
  return nullptr;
}

long long CounterOf(const std::string& root, const char* key) {
  return static_cast<long long>(Telemetry::Counter(root, key));
}
}  // namespace

void FighterReportAddAI(nlohmann::json& fighters) {
  if (!fighters.is_array()) return;
  for (nlohmann::json& f : fighters) {
    // An entry without a text name can't be matched and stays as it is.
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string()) continue;
    const std::string name = f["name"].get<std::string>();
    f["chases"] = CounterOf(name, "chases");
    f["randomWalks"] = CounterOf(name, "randomWalks");
    nlohmann::json tags = nlohmann::json::object();
    const auto& counters = Telemetry::Counters();
    // Strips the prefix: a counter "chaseTag:X" at 3 becomes "X": 3. Without such counters the
    // entry gets an empty object.
    if (auto it = counters.find(name); it != counters.end())
      for (const auto& [key, value] : it->second)
        if (key.rfind(kChaseTagPrefix, 0) == 0) tags[key.substr(std::string(kChaseTagPrefix).size())] = value;
    f["chaseTargetTags"] = tags;
    f["drawsRejected"] = CounterOf(name, "drawsRejected");
    if (!f.contains("knockDowns")) f["knockDowns"] = CounterOf(name, "knockDowns");
    if (!f.contains("skills")) f["skills"] = CounterOf(name, "skills");

    GameObject* root = RootNamed(name);
    // With no root the entry keeps its counters but gets no valueId, alive or health here.
    if (!root) continue;
    if (auto* assembly = root->GetComponent<CreatePlayerSingle>()) f["valueId"] = assembly->valueId;
    if (auto* volume = root->GetComponent<VolumeControlSingle>()) {
      if (!f.contains("alive")) f["alive"] = volume->ifSurvival;
      if (!f.contains("health")) f["health"] = volume->Volume();
    }
  }
}

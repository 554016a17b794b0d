#include "app/match_story.h"

#include <cmath>

#include "content/stage_catalogue.h"
#include "online/match_pipe.h"

using namespace Online;

void MatchStory::Hear(const MatchEvent& e, const std::vector<std::string>& names) {
  const char* type = MatchPipe::EventName(e.type);
  if (!type || over) return;
  const std::string t = type;
  if (t == "sceneLoad") {
    const std::string scene = e.value < names.size() ? names[e.value] : "?";
    sceneLoads.push_back(scene);
    const bool stage = Content::FindStage(scene) != nullptr;
    if (inMatch && scene != matches.back().stage) {
      inMatch = false;
      over = true;
    }
    if (stage && !inMatch) {
      matches.push_back({scene});
      inMatch = true;
      return;
    }
  }
  if (!inMatch && t != "sceneLoad") return;
  nlohmann::json j{{"type", t}};
  if (e.fighter != 0xff) j["fighter"] = e.fighter;
  if (!matches.empty()) matches.back().events.push_back(j);
  if (t == "death" && e.fighter != 0xff) deaths.push_back(e.fighter);
  if (t == "crown" && e.fighter != 0xff) champion = e.fighter;
  if (t == "level" && e.fighter != 0xff) lastWinner = e.fighter;
}

void MatchStory::Into(nlohmann::json& j) const {
  j["sceneLoads"] = sceneLoads;
  nlohmann::json list = nlohmann::json::array();
  for (const MatchRecord& m : matches) list.push_back({{"stage", m.stage}, {"events", m.events}});
  j["matches"] = list;
  j["deaths"] = deaths;
  j["champion"] = Champion();
  j["matchOver"] = over;
}

FighterCommand SteerFromSnapshot(const Snapshot& s, int seat, uint32_t tick) {
  FighterCommand c;
  c.tick = tick;
  const FighterSnapshot* me = nullptr;
  for (const FighterSnapshot& f : s.fighters)
    if (f.seat == seat) me = &f;
  if (!me || !me->alive) return c;
  const FighterSnapshot* best = nullptr;
  float bestD = 1e9f;
  for (const FighterSnapshot& f : s.fighters) {
    if (&f == me || !f.alive) continue;
    const float dx = f.trunk.position.x - me->trunk.position.x, dz = f.trunk.position.z - me->trunk.position.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d < bestD) bestD = d, best = &f;
  }
  if (!best) return c;
  if (bestD > 0.7f) {
    c.stickX = (best->trunk.position.x - me->trunk.position.x) / bestD;
    c.stickZ = (best->trunk.position.z - me->trunk.position.z) / bestD;
  }
  c.strike = bestD < 1.0f && tick % 20 < 14;
  return c;
}

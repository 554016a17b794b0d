#include "app/match_story.h"

#include <algorithm>
#include <cmath>

#include "content/stage_catalogue.h"
#include "online/match_pipe.h"

using namespace Online;

nlohmann::json MatchRecord::Json() const {
  nlohmann::json tallies = nlohmann::json::array();
  for (const auto& [id, t] : card)
    tallies.push_back({{"fighter", id}, {"knockDowns", t.knockDowns}, {"downs", t.downs}, {"ringOuts", t.ringOuts}});
  return {{"stage", stage},     {"over", over},       {"deaths", deaths},         {"champion", Champion()},
          {"fighter", fighter}, {"fighterKind", fighterKind}, {"heardAt", heardAt}, {"overAt", overAt},
          {"card", tallies},    {"seconds", seconds}, {"events", events}};
}

int MatchStory::Over() const {
  return static_cast<int>(std::count_if(matches.begin(), matches.end(), [](const MatchRecord& m) { return m.over; }));
}

void MatchStory::Hear(const MatchEvent& e, const std::vector<std::string>& names, double now) {
  const char* type = MatchPipe::EventName(e.type);
  if (!type) return;
  const std::string t = type;
  if (t == "dent") return;  // a prop's, shown and not told
  const uint32_t tick = e.tick;
  if (t == "sceneLoad") {
    const std::string scene = e.value < names.size() ? names[e.value] : "?";
    if (!FirstOver()) sceneLoads.push_back(scene);
    if (!inMatch) {
      if (Content::FindStage(scene)) {
        matches.push_back({scene});
        matches.back().heardAt = now;
        matches.back().levelTick = tick;
        inMatch = true;
      }
      return;
    }
    if (scene != matches.back().stage) matches.back().over = true, matches.back().overAt = now, inMatch = false;
  }
  if (matches.empty() || (!inMatch && t != "sceneLoad")) return;
  MatchRecord& m = matches.back();
  nlohmann::json j{{"type", t}};
  if (e.fighter != 0xff) j["fighter"] = e.fighter;
  // A knock-down's value is its striker's id + 1 (0: no fighter's blow, or a room that does not say).
  const bool struck = t == "knockDown" && e.value > 0 && e.value <= 0xff;
  if (struck) j["by"] = e.value - 1;
  m.events.push_back(j);
  if (t == "sceneLoad") {  // each level of the stage is a load of its own
    m.levelTick = tick;
    m.levelCounted = false;
    m.outThisLevel.clear();
  }
  // The stage's card adds up the time of each level until it was decided or its time ran out.
  if ((t == "level" || (t == "timer" && e.value == 1)) && !m.levelCounted) {
    m.levelCounted = true;
    if (tick > m.levelTick) m.seconds += (tick - m.levelTick) / 60.0;
  }
  if (e.fighter == 0xff) return;
  if (t == "death") m.deaths.push_back(e.fighter);
  if (t == "crown") m.champion = e.fighter;
  if (t == "level") m.lastWinner = e.fighter;
  if (t == "knockDown") {
    ++m.card[e.fighter].downs;
    if (struck) ++m.card[e.value - 1].knockDowns;
  }
  // A ring-out is told by every part that leaves the area: one a fighter a level.
  if (t == "outOfBounds" && m.outThisLevel.insert(e.fighter).second) ++m.card[e.fighter].ringOuts;
}

void MatchStory::Into(nlohmann::json& j) const {
  j["sceneLoads"] = sceneLoads;
  nlohmann::json list = nlohmann::json::array();
  for (const MatchRecord& m : matches) list.push_back(m.Json());
  j["matches"] = list;
  // The first match's, as before there were several.
  const MatchRecord first = matches.empty() ? MatchRecord{} : matches.front();
  j["deaths"] = first.deaths;
  j["champion"] = first.Champion();
  j["matchOver"] = FirstOver();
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

#pragma once
// The first match of a room as its events tell it (scene loads, events, deaths, champion): what
// a client's report says, so that it can be held against the server's.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fighter/fighter_command.h"
#include "online/snapshot.h"

struct MatchRecord {
  std::string stage;
  nlohmann::json events = nlohmann::json::array();
};

struct MatchStory {
  std::vector<std::string> sceneLoads;
  std::vector<MatchRecord> matches;
  bool inMatch = false, over = false;
  nlohmann::json deaths = nlohmann::json::array(), champion = nullptr, lastWinner = nullptr;

  // One event of the room; `names` are the registered scene names (a sceneLoad's value indexes them).
  void Hear(const Online::MatchEvent& e, const std::vector<std::string>& names);
  // Who wore the crown; a match that ended without one (it went on to the next stage) was won by
  // the winner of its last level.
  nlohmann::json Champion() const { return champion.is_null() ? lastWinner : champion; }
  // sceneLoads, matches, deaths, champion and matchOver into a report.
  void Into(nlohmann::json& j) const;
};

// The local driver of a seat from what the snapshots show: the stick towards the nearest living
// opponent's trunk, the strike pressed anew every third of a second while it is within reach.
FighterCommand SteerFromSnapshot(const Online::Snapshot& s, int seat, uint32_t tick);

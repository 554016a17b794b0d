#pragma once
// A room's matches as its events tell them (scene loads, events, deaths, champion): what a
// client's report says, so that it can be held against the server's.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fighter/fighter_command.h"
#include "online/snapshot.h"

// What the stage's result card counts for one fighter over the match's levels.
struct CardTally {
  int knockDowns = 0;  // dealt
  int downs = 0;       // suffered
  int ringOuts = 0;
};

struct MatchRecord {
  std::string stage;
  std::map<int, CardTally> card;  // by fighter id
  double seconds = 0;             // the levels' time until each was decided or ran out, by the events' ticks
  nlohmann::json events = nlohmann::json::array(), deaths = nlohmann::json::array();
  nlohmann::json champion = nullptr, lastWinner = nullptr;
  nlohmann::json fighter = nullptr, fighterKind = nullptr;  // this seat's fighter, if it had one
  bool over = false;
  uint32_t levelTick = 0;   // the tick the level playing now was loaded at
  bool levelCounted = false;  // its time is in `seconds`
  std::set<int> outThisLevel;
  double heardAt = 0, overAt = 0;  // seconds since the client began: the match's first event, its end
  // Who wore the crown; a match that ended without one (it went on to the next stage) was won by
  // the winner of its last level.
  nlohmann::json Champion() const { return champion.is_null() ? lastWinner : champion; }
  nlohmann::json Json() const;
};

struct MatchStory {
  std::vector<std::string> sceneLoads;  // up to the scene after the first match's stage
  std::vector<MatchRecord> matches;
  bool inMatch = false;

  bool FirstOver() const { return !matches.empty() && matches.front().over; }
  // The newest match has ended and no other has begun (its result shows).
  bool LastOver() const { return !matches.empty() && matches.back().over && !inMatch; }
  int Over() const;
  // One event of the room; `names` are the registered scene names (a sceneLoad's value indexes
  // them). A stage's scene load starts a match; the scene load after it ends the match.
  void Hear(const Online::MatchEvent& e, const std::vector<std::string>& names, double now = 0);
  // The newest match's champion (null before any).
  nlohmann::json Champion() const { return matches.empty() ? nullptr : matches.back().Champion(); }
  // sceneLoads and matches, and the first match's deaths, champion and matchOver, into a report.
  void Into(nlohmann::json& j) const;
};

// The local driver of a seat from what the snapshots show: the stick towards the nearest living
// opponent's trunk, the strike pressed anew every third of a second while it is within reach.
FighterCommand SteerFromSnapshot(const Online::Snapshot& s, int seat, uint32_t tick);

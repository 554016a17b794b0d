#pragma once
// A room's match in a process of its own (ragbrawl --room-match): the room's RoomMatch writes
// seats, commands and ticks to it and reads its snapshots, never waiting for it. The engine's
// state is process-wide, so a process a room lets rooms run at once, each on its own core.
#include <functional>
#include <memory>
#include <string>

#include "online/room_server.h"

namespace Online {

struct ProcessMatchConfig {
  std::string program;           // the game's binary ("/proc/self/exe" for this one)
  std::string stage;             // the rooms' stage
  int humans = 1;                // humans a room waits for before its stage starts
  // Hears each room's summary as JSON text (its matches so far, scene loads, fighter ids),
  // on the room's thread.
  std::function<void(const std::string& code, const std::string& json)> onSummary;
};

// Null (with a log line) when the process cannot start.
std::unique_ptr<RoomMatch> StartProcessMatch(const ProcessMatchConfig& config, const std::string& code,
                                             unsigned long long seed);
// After the rooms have closed: waits for their match processes to exit (killing any that take
// longer than 2 s) and removes their data folders.
void WaitForMatchProcesses();

}  // namespace Online

#pragma once
// A room's match in a process of its own (ragbrawl --room-match): the room's RoomMatch writes
// seats, commands and ticks to it and reads its snapshots, never waiting for it. The engine's
// state is process-wide, so a process a room lets rooms run at once, each on its own core.
#include <memory>
#include <string>

#include "online/room_server.h"

namespace Online {

struct ProcessMatchConfig {
  std::string program;        // the game's binary ("/proc/self/exe" for this one)
  std::string serverHost;     // where the server listens: the match's network host
  int serverPort = 0;
};

// One match on start.stage with the seats the room gives before its first tick; the process
// ends after the match (its summary is the MatchEnd). Null (with a log line) when it cannot start.
std::unique_ptr<RoomMatch> StartProcessMatch(const ProcessMatchConfig& config, const std::string& code,
                                             const MatchStart& start, unsigned long long seed);
// After the rooms have closed: waits for their match processes to exit (killing any that take
// longer than 2 s) and removes their data folders.
void WaitForMatchProcesses();

}  // namespace Online

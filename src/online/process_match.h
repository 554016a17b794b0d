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

// A match's data folder (ragbrawl-room-XXXXXX in the temporary folder) names its server and its
// match process in a file `owner`, each by pid and start time, so that a folder whose processes
// were both killed outright can be told from one in use and from anything else.
struct MatchFolderOwner {
  long long serverPid = 0, serverStart = 0;
  long long matchPid = 0, matchStart = 0;  // 0: not started yet
};
bool ReadMatchFolderOwner(const std::string& folder, MatchFolderOwner& out);
// A running process's start in clock ticks after boot; 0 when it is not running (or unknown).
long long ProcessStartTime(long long pid);
// Removes the match folders in `parent` (the temporary folder when empty) that are this user's,
// carry an owner file, and whose server and match process have both ended; nothing else. The
// number removed.
int RemoveStaleMatchFolders(const std::string& parent = "");
// The match process, on its way out: removes its data folder if the folder names it as its match.
void RemoveOwnMatchFolder(const std::string& folder);

}  // namespace Online

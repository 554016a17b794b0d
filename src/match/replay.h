#pragma once
// A match as its inputs: the set-up it started from and every human seat's command per tick.
// The same build fed the same set-up and commands plays the same fight, so this is the whole
// replay. Nothing here reads the engine: the data folder is passed in, the game version is the
// build's.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fighter/fighter_command.h"

inline constexpr uint32_t kReplayFormatVersion = 1;
inline constexpr int kReplayMaxSeats = 4;
inline constexpr int kReplayKinds = 6;  // RoleType 0-5
inline constexpr int kReplaysKept = 20;

// The game version this build writes into replays and accepts from them.
std::string_view ReplayGameVersion();

struct ReplaySeat {
  int seat = 0;  // 0-3
  std::string rootName;
  int kind = 0;  // RoleType
  bool tapToStrike = false;
};

struct ReplayHeader {
  uint32_t formatVersion = kReplayFormatVersion;
  std::string gameVersion{ReplayGameVersion()};
  std::string stage;  // scene name
  uint64_t seed = 0;
  double tickSeconds = 1.0 / 60;
  int64_t startTick = 0;    // engine clock at the match start
  double startPhase = 0;    // physics step phase at the start
  int32_t levelInt = 0;     // the stored "LevelInt" at the start
  std::vector<ReplaySeat> seats;  // human seats only
  std::vector<std::pair<std::string, std::string>> extras;  // whatever else the set-up needs; keys unique

  const std::string* Extra(std::string_view key) const;
};

// One seat's input from tick on: the stick and strike hold until the next entry, jump and skill
// are pressed in this tick only.
struct ReplayInput {
  uint32_t tick = 0;
  int8_t stickX = 0;  // QuantiseStickAxis bytes
  int8_t stickZ = 0;
  bool strike = false;
  bool jump = false;
  bool skill = false;
};

struct Replay {
  ReplayHeader header;
  uint32_t finalTick = 0;  // ticks played: commands exist for ticks 0 .. finalTick - 1
  std::vector<std::vector<ReplayInput>> inputs;  // per header.seats entry; changes only, in tick order

  // Seat (0-3)'s command in tick. An unknown seat, a tick before its first input or at or past
  // finalTick give no input.
  FighterCommand CommandAt(int seat, uint32_t tick) const;
};

// Collects the commands of a match as it is played.
class ReplayRecorder {
 public:
  // Starts a recording (dropping any unfinished one). Room for reserveTicks of busy input is
  // taken now (8 bytes an input, about 0.2 MB a seat for the default ten minutes), so that
  // recording a tick does not allocate in a match of ordinary length.
  void Begin(ReplayHeader header, uint32_t reserveTicks = 10 * 60 * 60);
  // seat's command for command.tick (counted from 0 at the match start). Ticks not recorded keep
  // the last stick and strike and press nothing. False, and nothing kept, for a seat not in the
  // header, a tick not after the seat's last, or outside Begin .. End.
  bool Record(int seat, const FighterCommand& command);
  // The finished replay; finalTick is raised past the last recorded tick if it is not already.
  Replay End(uint32_t finalTick);
  // The recording so far as a finished replay, the recording going on.
  Replay Snapshot(uint32_t finalTick) const;
  bool Recording() const { return recording_; }

 private:
  Replay replay_;
  std::vector<int64_t> lastTick_;  // per header.seats entry
  bool recording_ = false;
};

// The file's bytes, and back. Encode writes whatever it is given; Parse refuses, with one
// reason, anything a recording cannot have made.
std::string EncodeReplay(const Replay& replay);
bool ParseReplay(std::string_view bytes, Replay& out, std::string& why);
// CRC-32 (IEEE), as the file's last four bytes carry it over all the bytes before them.
uint32_t ReplayChecksum(std::string_view bytes);
// Reads a replay file (a regular file, of bounded size); why names the file and the reason.
bool LoadReplay(const std::filesystem::path& path, Replay& out, std::string& why);

struct ReplaySaveResult {
  bool ok = false;
  std::filesystem::path file;  // what was written
  std::string why;             // the failure, or a note about old replays that could not be removed
  int removed = 0;             // old replays deleted to keep the latest kReplaysKept
};
// Writes <dataFolder>/replays/<UTC time>-<stage>-<seed>.rbr atomically, then keeps the newest
// kReplaysKept files of that name pattern (never the one just written); other files there are
// left alone. A replay that would not load back is not written.
ReplaySaveResult SaveReplay(const Replay& replay, const std::filesystem::path& dataFolder,
                            std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

struct ReplayFileEntry {
  std::filesystem::path file;
  std::string utc;    // "2027-01-04 23:57:39"
  std::string stage;  // as in the name (characters outside [A-Za-z0-9_] became '_')
  uint64_t seed = 0;
};
// The stored replays, newest first, read from the names alone.
std::vector<ReplayFileEntry> ListReplays(const std::filesystem::path& dataFolder);

#pragma once
// The messages between a room and its clients. Each is one binary WebSocket message: a type byte,
// then its fields, little-endian. Readers check every length and value; a message that does not
// read exactly is malformed and dropped whole.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fighter/fighter_command.h"

namespace Online {

// 3: events carry their tick, props their look (a rewritten snapshot layout).
constexpr uint16_t kProtocolVersion = 3;
constexpr int kMaxSeats = 4;
constexpr uint8_t kNoSeat = 0xff;
constexpr uint8_t kAnyKind = 0xff;
constexpr int kKinds = 6;
constexpr int kMaxCommandsPerMessage = 8;  // the newest and the ones before it, for late packets

enum class MessageType : uint8_t {
  // client to room
  Hello = 1,     // version, rejoin token (0: new)
  Join = 2,      // claim a seat, with the kind wished for
  Leave = 3,     // give the seat up
  Commands = 4,  // a seat's newest commands
  Ack = 5,       // the newest snapshot read
  Ping = 6,
  Start = 7,     // the creator starts the next match on a stage
  // room to client
  Welcome = 0x81,   // version, token, room code, seat (if the token had one)
  Joined = 0x82,
  Refused = 0x83,
  Snapshot = 0x84,  // SnapshotCodec's bytes follow the type byte
  Pong = 0x85,
  RoomState = 0x86,
  Redirect = 0x87,  // the room lives elsewhere: open this address instead
};

struct Hello {
  uint16_t version = kProtocolVersion;
  uint64_t token = 0;
};
// Sent again while seated and no match is running, it changes the seat's kind.
struct Join {
  uint8_t kind = kAnyKind;
};
struct Start {
  std::string stage;  // a stage's scene name, at most 40 bytes
};
// One command as sent: the stick's quantised axes and the buttons.
struct WireCommand {
  int8_t x = 0, z = 0;
  uint8_t buttons = 0;  // 1 strike, 2 jump, 4 skill
  static WireCommand From(const FighterCommand& c);
  FighterCommand ToCommand(uint32_t tick) const;
};
// Oldest first; the last one's tick is newestTick, each before it one tick earlier.
struct Commands {
  uint8_t seat = 0;
  uint32_t newestTick = 0;
  std::vector<WireCommand> commands;
  // Whether every command is one a real stick and buttons give: the stick at most 1 long (with
  // the rounding of a byte an axis), only the three known buttons.
  bool ValuesPossible() const;
};
struct Ack {
  uint32_t snapshotId = 0;
};
struct Ping {
  uint32_t clientMillis = 0;
};

struct Welcome {
  uint16_t version = kProtocolVersion;
  uint64_t token = 0;
  std::string code;
  uint8_t seat = kNoSeat;
};
struct Joined {
  uint8_t seat = kNoSeat;
  uint8_t kind = 0;
};
enum class RefusalReason : uint8_t {
  Version = 1, NoRoom, RoomFull, NotSeated, AlreadySeated, BadMessage, TooFast, BadValue, NotYourSeat, Idle,
  ServerFull,
};
struct Refused {
  RefusalReason reason = RefusalReason::BadMessage;
  std::string text;  // at most 200 bytes
};
struct Pong {
  uint32_t clientMillis = 0;
  uint32_t serverTick = 0;
  uint32_t commandTick = 0;  // the newest command tick the seat has had applied
};
struct SeatInfo {
  bool taken = false;      // a human holds it (connected or within the rejoin time)
  bool connected = false;
  uint8_t kind = 0;
};
enum class RoomPhase : uint8_t { Waiting = 0, Playing = 1, Results = 2 };
struct RoomState {
  std::string code;
  uint8_t creatorSeat = kNoSeat;
  SeatInfo seats[kMaxSeats];
  RoomPhase phase = RoomPhase::Playing;
  std::string stage;          // the stage playing, or chosen for the next match (at most 40 bytes)
  uint16_t matchesPlayed = 0;
  uint8_t lastChampionSeat = kNoSeat;  // the last match's champion if a human's seat, else kNoSeat
  uint8_t wins[kMaxSeats] = {};        // matches won per seat since the room opened
};
struct Redirect {
  std::string url;  // ws:// or wss:// address of the room, at most 200 bytes
};

// Writing: each gives the whole message.
std::vector<uint8_t> Encode(const Hello& m);
std::vector<uint8_t> Encode(const Join& m);
std::vector<uint8_t> EncodeLeave();
std::vector<uint8_t> Encode(const Commands& m);
std::vector<uint8_t> Encode(const Ack& m);
std::vector<uint8_t> Encode(const Ping& m);
std::vector<uint8_t> Encode(const Start& m);
std::vector<uint8_t> Encode(const Welcome& m);
std::vector<uint8_t> Encode(const Joined& m);
std::vector<uint8_t> Encode(const Refused& m);
std::vector<uint8_t> Encode(const Pong& m);
std::vector<uint8_t> Encode(const RoomState& m);
std::vector<uint8_t> Encode(const Redirect& m);
// The snapshot codec's bytes behind the type byte.
std::vector<uint8_t> EncodeSnapshot(std::span<const uint8_t> codecBytes);

// Reading. Type() is empty for an empty message; each Decode is false unless the message is of
// its type and reads exactly (lengths and counts; Commands::ValuesPossible checks the values).
std::optional<MessageType> Type(std::span<const uint8_t> message);
bool Decode(std::span<const uint8_t> message, Hello& out);
bool Decode(std::span<const uint8_t> message, Join& out);
bool DecodeLeave(std::span<const uint8_t> message);
bool Decode(std::span<const uint8_t> message, Commands& out);
bool Decode(std::span<const uint8_t> message, Ack& out);
bool Decode(std::span<const uint8_t> message, Ping& out);
bool Decode(std::span<const uint8_t> message, Start& out);
bool Decode(std::span<const uint8_t> message, Welcome& out);
bool Decode(std::span<const uint8_t> message, Joined& out);
bool Decode(std::span<const uint8_t> message, Refused& out);
bool Decode(std::span<const uint8_t> message, Pong& out);
bool Decode(std::span<const uint8_t> message, RoomState& out);
bool Decode(std::span<const uint8_t> message, Redirect& out);
std::span<const uint8_t> SnapshotBytes(std::span<const uint8_t> message);  // empty if not one

}  // namespace Online

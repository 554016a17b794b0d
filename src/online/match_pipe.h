#pragma once
// The pipe between a room and the process that runs its match: frames of a 4-byte little-endian
// length, a kind byte and the body. The room writes seats, commands and ticks; the match writes
// snapshots (the codec's whole form) and, when a match ends, its summary as JSON text.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "online/protocol.h"

namespace Online::MatchPipe {

enum class Kind : uint8_t {
  Human = 1,     // seat, human (0/1), kind
  Command = 2,   // seat, then a WireCommand (x, z, buttons)
  Tick = 3,      // one tick
  Snapshot = 0x10,  // SnapshotCodec bytes, whole
  Summary = 0x11,   // JSON: the room's matches so far and its scene loads
};

constexpr uint32_t kMaxFrame = 1u << 20;

void Append(std::vector<uint8_t>& out, Kind kind, std::span<const uint8_t> body);
// Takes whole frames off the front of `buffer`, calling f(kind, body) for each; false when a
// frame's length is impossible (the stream is then not to be trusted).
template <class F>
bool Take(std::vector<uint8_t>& buffer, F&& f) {
  size_t at = 0;
  while (buffer.size() - at >= 5) {
    const uint32_t len = buffer[at] | buffer[at + 1] << 8 | buffer[at + 2] << 16 | uint32_t(buffer[at + 3]) << 24;
    if (len < 1 || len > kMaxFrame) return false;
    if (buffer.size() - at - 4 < len) break;
    f(static_cast<Kind>(buffer[at + 4]), std::span<const uint8_t>(buffer.data() + at + 5, len - 1));
    at += 4 + len;
  }
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

// Event types on the wire: the telemetry's event names, numbered.
uint8_t EventCode(const std::string& type);  // 0: not sent
const char* EventName(uint8_t code);         // null for an unknown code

}  // namespace Online::MatchPipe

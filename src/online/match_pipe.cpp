/*
 * Builds the frames of the match pipe and maps event names to wire numbers and back.
 */
#include "online/match_pipe.h"

namespace Online::MatchPipe {
namespace {
// The index is the wire code, so reordering the names changes what a code means.
const char* const kEvents[] = {nullptr, "sceneLoad", "knockDown", "death", "level", "crown", "resultCard",
                               "sound", "banner", "countdown", "timer", "outOfBounds", "skill",
                               "lightsOn", "dent"};
constexpr int kEventCount = sizeof kEvents / sizeof kEvents[0];
}  // namespace

// The length counts the kind byte but not itself: a 3-byte body gives 4, 0, 0, 0.
void Append(std::vector<uint8_t>& out, Kind kind, std::span<const uint8_t> body) {
  const uint32_t len = static_cast<uint32_t>(body.size() + 1);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(len >> (8 * i)));
  out.push_back(static_cast<uint8_t>(kind));
  out.insert(out.end(), body.begin(), body.end());
}

uint8_t EventCode(const std::string& type) {
  // Slot 0 is null and must not be compared with a string.
  for (int i = 1; i < kEventCount; ++i)
    if (type == kEvents[i]) return static_cast<uint8_t>(i);
  return 0;
}

const char* EventName(uint8_t code) { return code > 0 && code < kEventCount ? kEvents[code] : nullptr; }

}  // namespace Online::MatchPipe

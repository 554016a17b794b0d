#pragma once
// What the server tells clients about the match, and its compact form on the wire: bodies as
// poses quantised within the stage's bounds (16 bits an axis) and smallest-three quaternions,
// each value sent as a change from the snapshot the client last acknowledged.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/math.h"

namespace Online {

struct BodyPose {
  Vector3 position{0};
  Quaternion rotation{1, 0, 0, 0};
};

struct FighterSnapshot {
  uint8_t id = 0;            // stable while the fighter lives: deltas pair fighters by it
  uint8_t kind = 0;          // RoleType
  uint8_t seat = 0xff;       // 0-3 for a human's seat, 0xff for an AI fighter
  bool alive = true;
  bool down = false;
  bool armed = false;
  uint8_t health = 0;        // pips, 0-15
  float skillCooldown = 0;   // seconds left, 0 to 25.5 in tenths
  BodyPose trunk;
  std::vector<Quaternion> joints;  // each limb's rotation relative to its parent, rig order
};

// Something that happened, sent until a snapshot that carried it is acknowledged.
// A moving body of the stage (a crate, the seesaw, a link of the wrecking ball, a cut piece):
// its id stays while it lives; size (its box, metres) and look (what a client can build for it:
// 0 a box, else a template the stage renews props from) let a client stand in for one it lacks.
struct PropSnapshot {
  uint8_t id = 0;
  Vector3 size{0};
  BodyPose pose;
  uint8_t look = 0;
};

struct MatchEvent {
  uint32_t seq = 0;          // the room's running count; clients drop the ones they have seen
  uint8_t type = 0;
  uint8_t fighter = 0xff;    // a fighter's id (a dent's: the prop's)
  uint16_t value = 0;
  Vector3 position{0};
  uint32_t tick = 0;         // the match's tick it happened by (0: not said)
};

struct Snapshot {
  uint32_t id = 0;           // from 1, rising; 0 is never a snapshot
  uint32_t tick = 0;         // the server's tick it shows
  uint32_t commandTick = 0;  // the newest command of the receiver's seat applied by then
  float timer = 0;           // seconds, 0 to 100000 in tenths
  uint8_t level = 0;
  int8_t crown = -1;         // fighter index, -1 none
  std::vector<FighterSnapshot> fighters;
  std::vector<PropSnapshot> props;
  std::vector<MatchEvent> events;
};

// The space that positions are quantised in; outside it they clamp.
struct StageBounds {
  Vector3 min{-32, -16, -32};
  Vector3 max{32, 48, 32};
};

// A snapshot as integers: the form deltas are taken against, kept by both ends.
struct QuantisedPose {
  uint16_t p[3] = {0, 0, 0};
  uint64_t q = 0;  // 2 bits of the largest component's index, then three components
};
struct QuantisedFighter {
  uint8_t id = 0;
  uint32_t state = 0;  // kind, seat, flags, health, cool-down, packed
  QuantisedPose trunk;
  std::vector<uint64_t> joints;
};
struct QuantisedProp {
  uint8_t id = 0;
  uint8_t size[3] = {0, 0, 0};  // 2 cm steps
  QuantisedPose pose;
  uint8_t look = 0;  // 0-15
};
struct QuantisedEvent {
  uint32_t seq = 0;
  uint8_t type = 0, fighter = 0xff;
  uint16_t value = 0;
  uint16_t p[3] = {0, 0, 0};
  uint32_t tick = 0;
};
struct QuantisedSnapshot {
  uint32_t id = 0, tick = 0, commandTick = 0;
  uint32_t timer = 0;  // tenths
  uint8_t level = 0;
  int8_t crown = -1;
  std::vector<QuantisedFighter> fighters;
  std::vector<QuantisedProp> props;
  std::vector<QuantisedEvent> events;
};

namespace SnapshotCodec {
constexpr int kTrunkComponentBits = 15;  // a quaternion component: 0.004 degrees or so
constexpr int kJointComponentBits = 10;  // 0.15 degrees: limbs are seen, not measured
constexpr size_t kMaxFighters = 32, kMaxJoints = 32, kMaxProps = 127, kMaxEvents = 64;
constexpr int kLookBits = 4;

// Fighters and props past the first of an id are left out.
QuantisedSnapshot Quantise(const Snapshot& s, const StageBounds& bounds);
Snapshot Dequantise(const QuantisedSnapshot& q, const StageBounds& bounds);
// The bytes of `s`: whole when base is null, else its changes from base (whose id the message
// names; the receiver needs the same base to read it).
std::vector<uint8_t> Encode(const QuantisedSnapshot& s, const QuantisedSnapshot* base);
// The id of the base a message needs (0: none), or false when it is not a snapshot's bytes.
bool BaseId(std::span<const uint8_t> bytes, uint32_t& baseId);
// Reads a message written by Encode. False for short, long or inconsistent bytes (and `out` is
// then not to be used); `base` must be the one BaseId named.
bool Decode(std::span<const uint8_t> bytes, const QuantisedSnapshot* base, QuantisedSnapshot& out);
}  // namespace SnapshotCodec

}  // namespace Online

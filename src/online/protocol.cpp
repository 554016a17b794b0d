/*
 * Turns each message struct into bytes and back for the link between a room and its clients.
 * Encoders chain calls on a Writer, which starts with the type byte; decoders go through ReadInto,
 * which runs a lambda over a Reader and hands the result out only if the message was consumed to
 * its last byte. An encoder and its decoder must list the same fields in the same order, since
 * nothing on the wire names them. Snapshots bypass both helpers: their payload is only prefixed
 * with, or stripped of, the type byte.
 */
#include "online/protocol.h"

#include <algorithm>

#include "online/room_code.h"

namespace Online {
namespace {
class Writer {
 public:
  explicit Writer(MessageType t) { bytes_.push_back(static_cast<uint8_t>(t)); }
  Writer& U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  // Low half first at every width, so 0x1234 goes out as 34 12 whatever the machine's own byte
  // order.
  Writer& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
  Writer& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
  Writer& U64(uint64_t v) { return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32)); }
  // One length byte, then the bytes without a terminator. Text longer than max is cut by bytes,
  // not characters, so a multi-byte character can be split; max must fit in the length byte.
  Writer& Text(const std::string& s, size_t max) {
    const size_t n = std::min(s.size(), max);
    U8(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(s[i]));
    return *this;
  }
  // Moves the buffer out, so it is the last call on a writer.
  std::vector<uint8_t> Done() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Failure is sticky: after the first bad read every later one gives 0 or an empty string, so
// decoders read straight through and check once at the end with Exact.
class Reader {
 public:
  Reader(std::span<const uint8_t> m, MessageType t) : m_(m) {
    // An empty message or another type's byte fails here, before any field is read.
    ok_ = !m.empty() && m[0] == static_cast<uint8_t>(t);
    pos_ = 1;
  }
  uint8_t U8() {
    if (!ok_ || pos_ >= m_.size()) {
      ok_ = false;
      return 0;
    }
    return m_[pos_++];
  }
  uint16_t U16() {
    // The low byte is read in a statement of its own because the operands of | have no fixed
    // evaluation order; two reads in one expression could swap the bytes.
    const uint16_t lo = U8();
    return static_cast<uint16_t>(lo | (U8() << 8));
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }
  uint64_t U64() {
    const uint64_t lo = U32();
    return lo | (static_cast<uint64_t>(U32()) << 32);
  }
  std::string Text(size_t max) {
    const size_t n = U8();
    // ok_ is tested before the subtraction: while it holds, pos_ is at most the size, so the
    // unsigned difference cannot wrap, as it would for an empty message with pos_ at 1.
    if (n > max || !ok_ || m_.size() - pos_ < n) {
      ok_ = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(m_.data() + pos_), n);
    pos_ += n;
    return s;
  }
  // True when everything read and nothing is left over.
  bool Exact() const { return ok_ && pos_ == m_.size(); }
  // For a value that reads well but is not allowed; it makes Exact false, so the whole message is
  // dropped.
  void Fail() { ok_ = false; }

 private:
  std::span<const uint8_t> m_;
  size_t pos_ = 0;
  bool ok_ = false;
};

constexpr size_t kMaxText = 200;
constexpr size_t kMaxStage = 40;
}  // namespace

WireCommand WireCommand::From(const FighterCommand& c) {
  WireCommand w;
  w.x = QuantiseStickAxis(c.stickX);
  w.z = QuantiseStickAxis(c.stickZ);
  // One bit a button: strike and skill together give 1 | 4 = 5. ToCommand tests the same bits.
  w.buttons = static_cast<uint8_t>((c.strike ? 1 : 0) | (c.jump ? 2 : 0) | (c.skill ? 4 : 0));
  return w;
}

// The tick is not part of a wire command; the caller works it out from newestTick and the
// command's place in the list.
FighterCommand WireCommand::ToCommand(uint32_t tick) const {
  FighterCommand c;
  c.tick = tick;
  c.stickX = StickAxisFromByte(x);
  c.stickZ = StickAxisFromByte(z);
  c.strike = buttons & 1;
  c.jump = buttons & 2;
  c.skill = buttons & 4;
  return c;
}

bool Commands::ValuesPossible() const {
  for (const WireCommand& c : commands) {
    // The length test below would let (-128, 0) through, as 16384 is not above 128 * 128, so -128
    // is refused by itself. Any bit above the lowest three is refused too.
    if (c.x == -128 || c.z == -128 || (c.buttons & ~7u)) return false;
    // A unit stick at 45 degrees rounds to (90, 90): 16200 > 127^2, so the rounding gets slack.
    if (c.x * c.x + c.z * c.z > 128 * 128) return false;
  }
  return true;
}

std::vector<uint8_t> Encode(const Hello& m) { return Writer(MessageType::Hello).U16(m.version).U64(m.token).Done(); }
std::vector<uint8_t> Encode(const Join& m) { return Writer(MessageType::Join).U8(m.kind).Done(); }
std::vector<uint8_t> EncodeLeave() { return Writer(MessageType::Leave).Done(); }
std::vector<uint8_t> Encode(const Commands& m) {
  Writer w(MessageType::Commands);
  // The count is written unchecked: Decode accepts only 1 to kMaxCommandsPerMessage, so the caller
  // keeps the list within that.
  w.U8(m.seat).U32(m.newestTick).U8(static_cast<uint8_t>(m.commands.size()));
  for (const WireCommand& c : m.commands)
    w.U8(static_cast<uint8_t>(c.x)).U8(static_cast<uint8_t>(c.z)).U8(c.buttons);
  return w.Done();
}
std::vector<uint8_t> Encode(const Ack& m) { return Writer(MessageType::Ack).U32(m.snapshotId).Done(); }
std::vector<uint8_t> Encode(const Ping& m) { return Writer(MessageType::Ping).U32(m.clientMillis).Done(); }
std::vector<uint8_t> Encode(const Start& m) { return Writer(MessageType::Start).Text(m.stage, kMaxStage).Done(); }
std::vector<uint8_t> Encode(const Welcome& m) {
  return Writer(MessageType::Welcome).U16(m.version).U64(m.token).Text(m.code, RoomCode::kLength).U8(m.seat).Done();
}
std::vector<uint8_t> Encode(const Joined& m) { return Writer(MessageType::Joined).U8(m.seat).U8(m.kind).Done(); }
std::vector<uint8_t> Encode(const Refused& m) {
  return Writer(MessageType::Refused).U8(static_cast<uint8_t>(m.reason)).Text(m.text, kMaxText).Done();
}
std::vector<uint8_t> Encode(const Pong& m) {
  return Writer(MessageType::Pong).U32(m.clientMillis).U32(m.serverTick).U32(m.commandTick).Done();
}
// Seats and wins are written without a count, since both sides loop over the same fixed arrays;
// another kMaxSeats would change the layout.
std::vector<uint8_t> Encode(const RoomState& m) {
  Writer w(MessageType::RoomState);
  w.Text(m.code, RoomCode::kLength).U8(m.creatorSeat);
  for (const SeatInfo& s : m.seats)
    w.U8(static_cast<uint8_t>((s.taken ? 1 : 0) | (s.connected ? 2 : 0))).U8(s.kind);
  w.U8(static_cast<uint8_t>(m.phase)).Text(m.stage, kMaxStage).U16(m.matchesPlayed).U8(m.lastChampionSeat);
  for (uint8_t n : m.wins) w.U8(n);
  return w.Done();
}
std::vector<uint8_t> Encode(const Redirect& m) { return Writer(MessageType::Redirect).Text(m.url, kMaxText).Done(); }
std::vector<uint8_t> EncodeSnapshot(std::span<const uint8_t> codecBytes) {
  std::vector<uint8_t> m;
  m.reserve(codecBytes.size() + 1);
  m.push_back(static_cast<uint8_t>(MessageType::Snapshot));
  m.insert(m.end(), codecBytes.begin(), codecBytes.end());
  return m;
}

std::optional<MessageType> Type(std::span<const uint8_t> message) {
  if (message.empty()) return std::nullopt;
  // The byte is not checked against the named types, so a caller's switch must expect values that
  // match none of them.
  return static_cast<MessageType>(message[0]);
}

namespace {
// Reads a message of type t into out with `fields`; out is left alone unless it read exactly.
template <class M, class F>
bool ReadInto(std::span<const uint8_t> message, MessageType t, M& out, F&& fields) {
  Reader r(message, t);
  // Fields go into a fresh M, so a message that fails halfway leaves no partial state in out.
  M m;
  fields(r, m);
  if (!r.Exact()) return false;
  out = std::move(m);
  return true;
}
}  // namespace

bool Decode(std::span<const uint8_t> message, Hello& out) {
  return ReadInto(message, MessageType::Hello, out, [](Reader& r, Hello& m) {
    // Any version decodes; comparing it with kProtocolVersion is left to the caller.
    m.version = r.U16();
    m.token = r.U64();
  });
}
bool Decode(std::span<const uint8_t> message, Join& out) {
  return ReadInto(message, MessageType::Join, out, [](Reader& r, Join& m) { m.kind = r.U8(); });
}
bool DecodeLeave(std::span<const uint8_t> message) { return Reader(message, MessageType::Leave).Exact(); }
bool Decode(std::span<const uint8_t> message, Commands& out) {
  return ReadInto(message, MessageType::Commands, out, [](Reader& r, Commands& m) {
    m.seat = r.U8();
    m.newestTick = r.U32();
    const int n = r.U8();
    // At least one, at most the repeat window, and none before tick 0.
    if (n < 1 || n > kMaxCommandsPerMessage || n > static_cast<int>(m.newestTick) + 1) return r.Fail();
    // A message cut short still ends this loop after at most eight rounds of zeros, and Exact then
    // refuses it.
    for (int i = 0; i < n; ++i) {
      WireCommand c;
      // The cast brings the sign back: byte 0xff becomes -1.
      c.x = static_cast<int8_t>(r.U8());
      c.z = static_cast<int8_t>(r.U8());
      c.buttons = r.U8();
      m.commands.push_back(c);
    }
  });
}
bool Decode(std::span<const uint8_t> message, Ack& out) {
  return ReadInto(message, MessageType::Ack, out, [](Reader& r, Ack& m) { m.snapshotId = r.U32(); });
}
bool Decode(std::span<const uint8_t> message, Ping& out) {
  return ReadInto(message, MessageType::Ping, out, [](Reader& r, Ping& m) { m.clientMillis = r.U32(); });
}
bool Decode(std::span<const uint8_t> message, Start& out) {
  return ReadInto(message, MessageType::Start, out, [](Reader& r, Start& m) { m.stage = r.Text(kMaxStage); });
}
bool Decode(std::span<const uint8_t> message, Welcome& out) {
  return ReadInto(message, MessageType::Welcome, out, [](Reader& r, Welcome& m) {
    m.version = r.U16();
    m.token = r.U64();
    m.code = r.Text(RoomCode::kLength);
    m.seat = r.U8();
  });
}
bool Decode(std::span<const uint8_t> message, Joined& out) {
  return ReadInto(message, MessageType::Joined, out, [](Reader& r, Joined& m) {
    m.seat = r.U8();
    m.kind = r.U8();
  });
}
bool Decode(std::span<const uint8_t> message, Refused& out) {
  return ReadInto(message, MessageType::Refused, out, [](Reader& r, Refused& m) {
    // Any byte is accepted as a reason, so a value without a name can reach the caller.
    m.reason = static_cast<RefusalReason>(r.U8());
    m.text = r.Text(kMaxText);
  });
}
bool Decode(std::span<const uint8_t> message, Pong& out) {
  return ReadInto(message, MessageType::Pong, out, [](Reader& r, Pong& m) {
    m.clientMillis = r.U32();
    m.serverTick = r.U32();
    m.commandTick = r.U32();
  });
}
bool Decode(std::span<const uint8_t> message, RoomState& out) {
  return ReadInto(message, MessageType::RoomState, out, [](Reader& r, RoomState& m) {
    m.code = r.Text(RoomCode::kLength);
    m.creatorSeat = r.U8();
    for (SeatInfo& s : m.seats) {
      // Bit 0 is taken, bit 1 connected; higher bits are ignored.
      const uint8_t flags = r.U8();
      s.taken = flags & 1;
      s.connected = flags & 2;
      s.kind = r.U8();
    }
    const uint8_t phase = r.U8();
    // Checked before the cast, so m.phase always holds one of the named phases. Results must stay
    // the highest value for this test to work.
    if (phase > static_cast<uint8_t>(RoomPhase::Results)) return r.Fail();
    m.phase = static_cast<RoomPhase>(phase);
    m.stage = r.Text(kMaxStage);
    m.matchesPlayed = r.U16();
    m.lastChampionSeat = r.U8();
    for (uint8_t& n : m.wins) n = r.U8();
  });
}
bool Decode(std::span<const uint8_t> message, Redirect& out) {
  return ReadInto(message, MessageType::Redirect, out, [](Reader& r, Redirect& m) {
    m.url = r.Text(kMaxText);
    // Only WebSocket addresses pass; another scheme makes the message malformed.
    if (!m.url.starts_with("ws://") && !m.url.starts_with("wss://")) r.Fail();
  });
}
// The result is a view into message and is valid only as long as those bytes are. A snapshot with
// no payload looks the same as a message of another type: both give an empty span.
std::span<const uint8_t> SnapshotBytes(std::span<const uint8_t> message) {
  if (message.empty() || message[0] != static_cast<uint8_t>(MessageType::Snapshot)) return {};
  return message.subspan(1);
}
}  // namespace Online

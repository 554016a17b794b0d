// The replay file, little-endian throughout:
//   "RBRP", u32 format version, u32 payload length, payload, u32 CRC-32 of everything before it.
// Payload: game version, stage (strings: varint length + UTF-8), u64 seed, f64 tick seconds,
// i64 start tick, f64 start phase (raw bits), zigzag varint LevelInt, varint final tick,
// varint seat count and per seat {u8 seat, root name, u8 kind, u8 tap-to-strike}, varint extra
// count and per extra {key, value}, then per seat a varint input count and its inputs. An input
// is one flags byte: bits 0-1 the stick (0 unchanged; 1 one byte follows, x and z each moved by
// -8..7 in its low and high half; 2 new x and z bytes follow), bit 2 strike held, bit 3 jump,
// bit 4 skill, bits 5-7 the ticks since the seat's last input (1-7; 0: a varint follows).
// A stick that turns smoothly moves by a step or two a tick, so most inputs take two bytes.
#include "match/replay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/atomic_file.h"

namespace {

constexpr char kMagic[4] = {'R', 'B', 'R', 'P'};
constexpr size_t kPrelude = 12;                 // magic, version, payload length
// Caps the payload alone; LoadReplay allows the prelude and the checksum on top.
constexpr size_t kMaxFileBytes = 8u << 20;      // hours of four busy seats
constexpr uint64_t kMaxTicks = 1u << 23;        // a day and a half at 60 ticks a second
constexpr size_t kMaxName = 128;
constexpr size_t kMaxExtras = 64;
constexpr size_t kMaxExtraKey = 64;
constexpr size_t kMaxExtraValue = 4096;
// Shortens the stage in the file name only; the payload carries it whole, up to kMaxName bytes.
constexpr size_t kMaxStageInName = 48;
constexpr const char* kFolder = "replays";
constexpr const char* kExtension = ".rbr";

// The last two are no masks: the shift to the step bits, and the largest step that fits in them.
// Flags of 0x25 read as a step of 1 (0x20), strike held (4) and a nudged stick (1).
enum : uint8_t {
  kStickMask = 3,
  kStickNudged = 1,
  kStickSet = 2,
  kStrike = 4,
  kJump = 8,
  kSkill = 16,
  kDeltaShift = 5,
  kDeltaInFlags = 7,
};

// Each entry is what one byte leaves after its eight bits are shifted out, lowest first, through
// the reflected CRC-32 polynomial. Built at compile time.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

// The common CRC-32: start from all ones, invert at the end. The text "123456789" gives
// 0xCBF43926, a quick test after any change here.
uint32_t ReplayChecksum(std::string_view bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

namespace {

// ---- writing ---------------------------------------------------------------------------------

void PutFixed(std::string& out, uint64_t v, int bytes) {
  // Shifting instead of copying memory makes the order independent of the machine: 0x0102 in four
  // bytes is 02 01 00 00.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutDouble(std::string& out, double d) {
  // The bits are copied, not printed or rounded, so a double reads back exactly as it was.
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  PutFixed(out, bits, 8);
}
void PutVarint(std::string& out, uint64_t v) {
  // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}
void PutString(std::string& out, std::string_view s) {
  PutVarint(out, s.size());
  out.append(s);
}

void PutInputs(std::string& out, const std::vector<ReplayInput>& inputs) {
  // Steps and stick moves are relative to the input before. The start values, tick -1 and a
  // centred stick, must match those in ReadInputs, or all that follows decodes wrongly. From -1,
  // an input on tick 0 is a step of 1 and fits in the flags.
  PutVarint(out, inputs.size());
  int64_t lastTick = -1;
  int8_t x = 0, z = 0;
  for (const ReplayInput& in : inputs) {
    // Ticks out of order wrap here and are refused on reading, as they should be.
    const uint64_t delta = static_cast<uint32_t>(static_cast<int64_t>(in.tick) - lastTick);
    // Taken as ints, since a swing from -127 to 127 is 254 and does not fit in a byte.
    const int dx = in.stickX - x, dz = in.stickZ - z;
    const bool nudge = dx >= -8 && dx <= 7 && dz >= -8 && dz <= 7;
    uint8_t flags = (dx == 0 && dz == 0 ? 0 : nudge ? kStickNudged : kStickSet) | (in.strike ? kStrike : 0) |
                    (in.jump ? kJump : 0) | (in.skill ? kSkill : 0);
    // Steps outside 1-7 leave the top three bits clear, which tells the reader that a varint
    // follows. A step of 7 sets 0xE0; a step of 8 adds the byte 08.
    if (delta >= 1 && delta <= kDeltaInFlags) flags |= static_cast<uint8_t>(delta << kDeltaShift);
    out.push_back(static_cast<char>(flags));
    if (!(flags >> kDeltaShift)) PutVarint(out, delta);
    if ((flags & kStickMask) == kStickNudged) {
      // Each half keeps the low four bits of a signed move: dx 1 and dz -2 pack to 0xE1.
      out.push_back(static_cast<char>((dx & 0x0F) | ((dz & 0x0F) << 4)));
    } else if ((flags & kStickMask) == kStickSet) {
      out.push_back(static_cast<char>(in.stickX));
      out.push_back(static_cast<char>(in.stickZ));
    }
    lastTick = in.tick;
    x = in.stickX;
    z = in.stickZ;
  }
}

// ---- reading ---------------------------------------------------------------------------------

// Reads the payload; the first failure is kept as the reason and every later read gives zero.
struct Reader {
  // Only a view: the buffer behind it must outlive the reader.
  std::string_view bytes;
  size_t at = 0;
  // Empty means no failure so far, so a reason given to Fail must not be empty.
  std::string why;

  bool Ok() const { return why.empty(); }
  void Fail(std::string reason) {
    if (why.empty()) why = std::move(reason);
  }
  // Cannot wrap below zero, because each read checks the length before it moves the position.
  size_t Left() const { return bytes.size() - at; }

  // Takes n up to 8. When too few bytes are left the position stays put, and what names the field
  // in the reason.
  uint64_t Fixed(int n, const char* what) {
    if (!Ok()) return 0;
    if (Left() < static_cast<size_t>(n)) {
      Fail(std::string("damaged: the ") + what + " runs past the end");
      return 0;
    }
    uint64_t v = 0;
    // Without the unsigned cast, a byte of 0x80 or more could be sign-extended and set all the
    // higher bits.
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    at += n;
    return v;
  }
  double Double(const char* what) {
    const uint64_t bits = Fixed(8, what);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  uint64_t Varint(const char* what) {
    uint64_t v = 0;
    for (int shift = 0; Ok(); shift += 7) {
      if (Left() == 0) {
        Fail(std::string("damaged: the ") + what + " runs past the end");
        break;
      }
      const auto b = static_cast<unsigned char>(bytes[at++]);
      // The tenth byte has room for one bit only. Refusing anything above 1 also refuses a further
      // continuation bit, so the loop ends after ten bytes at most and the shift stays below 64.
      if (shift == 63 && b > 1) {
        Fail(std::string("damaged: the ") + what + " is too large");
        break;
      }
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    return 0;
  }
  // A number that must be at most max.
  uint64_t Count(const char* what, uint64_t max) {
    // A failed or excessive count comes back as 0, so a loop over it does not run.
    const uint64_t v = Varint(what);
    if (Ok() && v > max) Fail(std::string("impossible ") + what + " " + std::to_string(v));
    return Ok() ? v : 0;
  }
  std::string String(const char* what, size_t maxBytes);
};

// Well-formed UTF-8 without control characters: names end up in log lines and the JSON report.
bool PlainText(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) return false;
      ++i;
      continue;
    }
    int more;
    uint32_t cp;
    // The lead byte gives the number of bytes to follow and the top bits of the code point. C0 and
    // C1 could only start overlong forms, and F5 upwards lies past the last code point, so they
    // fall through to the refusal.
    if (c >= 0xC2 && c <= 0xDF) more = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) more = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) more = 3, cp = c & 0x07;
    else return false;
    // The lead byte is still counted in what is left, so at least more + 1 bytes have to remain.
    if (s.size() - i <= static_cast<size_t>(more)) return false;
    for (int k = 1; k <= more; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E4 B8 AD builds up 4, then 0x138, then U+4E2D.
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += more + 1;
  }
  return true;
}

std::string Reader::String(const char* what, size_t maxBytes) {
  const uint64_t n = Varint(what);
  if (!Ok()) return {};
  // The limit is tested before the bytes left, so an absurd length is reported as impossible and
  // not as a cut-off file.
  if (n > maxBytes) {
    Fail(std::string("impossible ") + what + ": " + std::to_string(n) + " bytes long");
    return {};
  }
  if (n > Left()) {
    Fail(std::string("damaged: the ") + what + " runs past the end");
    return {};
  }
  std::string s(bytes.substr(at, n));
  at += n;
  // The text is returned even when it is refused; callers learn of it from Ok.
  if (!PlainText(s)) Fail(std::string("impossible ") + what + ": not printable UTF-8 text");
  return s;
}

// The inverse of PutInputs: the same start state, the same order of flags, step and stick bytes.
// The rising ticks it builds are what the binary search in Replay::CommandAt relies on.
void ReadInputs(Reader& r, uint32_t finalTick, int seat, std::vector<ReplayInput>& out) {
  const std::string where = " of seat " + std::to_string(seat);
  // Every input takes a byte at least, so the count cannot ask for more than the file holds.
  const uint64_t count = r.Count(("input count" + where).c_str(), std::min<uint64_t>(r.Left(), finalTick));
  out.reserve(count);
  int64_t tick = -1;
  // Declared outside the loop because the stick carries over: an input with stick bits 0 repeats
  // the position of the one before.
  ReplayInput in;
  for (uint64_t i = 0; i < count && r.Ok(); ++i) {
    const auto flags = static_cast<uint8_t>(r.Fixed(1, "input"));
    uint64_t delta = flags >> kDeltaShift;
    if (!delta) delta = r.Varint("tick step");
    if (!r.Ok()) return;
    if (delta == 0 || tick + static_cast<int64_t>(std::min<uint64_t>(delta, kMaxTicks)) >= finalTick) {
      r.Fail(delta == 0 ? "impossible input" + where + ": a tick repeats"
                        : "impossible input" + where + ": past the final tick " + std::to_string(finalTick));
      return;
    }
    tick += static_cast<int64_t>(delta);
    in.tick = static_cast<uint32_t>(tick);
    int x = in.stickX, z = in.stickZ;
    switch (flags & kStickMask) {
      case kStickNudged: {
        const auto nudge = static_cast<uint8_t>(r.Fixed(1, "stick"));
        // Bit 3 of a half is its sign, and both shifts turn it into 16 to subtract. For 0xE1 the
        // low half gives 1 and the high half 14 - 16 = -2.
        x += (nudge & 0x0F) - ((nudge & 0x08) << 1);  // two signed halves
        z += (nudge >> 4) - ((nudge & 0x80) >> 3);
        break;
      }
      case kStickSet:
        // The cast restores the sign: byte 0x81 is -127.
        x = static_cast<int8_t>(r.Fixed(1, "stick"));
        z = static_cast<int8_t>(r.Fixed(1, "stick"));
        break;
      case 0: break;
      default: r.Fail("impossible stick change" + where); return;
    }
    if (!r.Ok()) return;
    // Tested while still ints: a nudge of 1 from 127 gives 128, which would wrap to -128 once
    // narrowed. A byte of -128 is refused as well, keeping the range symmetric.
    if (x < -127 || x > 127 || z < -127 || z > 127) {
      r.Fail("impossible stick byte " + std::to_string(x < -127 || x > 127 ? x : z) + where);
      return;
    }
    in.stickX = static_cast<int8_t>(x);
    in.stickZ = static_cast<int8_t>(z);
    in.strike = flags & kStrike;
    in.jump = flags & kJump;
    in.skill = flags & kSkill;
    out.push_back(in);
  }
}

// Reads the fields in the order EncodeReplay writes them, so the two must change together. After a
// failure the reads yield zeros and empty strings, which is why the value checks ask Ok first:
// otherwise they would judge a value that was never read.
void ReadPayload(Reader& r, Replay& out) {
  ReplayHeader& h = out.header;
  h.gameVersion = r.String("game version", kMaxName);
  // Comes first so that a replay from another build is refused for that reason, before the rest of
  // its payload is judged.
  if (r.Ok() && h.gameVersion != ReplayGameVersion()) {
    r.Fail("made by ragbrawl " + h.gameVersion + ", this is " + std::string(ReplayGameVersion()));
    return;
  }
  h.stage = r.String("stage name", kMaxName);
  if (r.Ok() && h.stage.empty()) r.Fail("impossible stage name: empty");
  h.seed = r.Fixed(8, "seed");
  h.tickSeconds = r.Double("tick length");
  // NaN and infinity are ruled out explicitly; what passes is above 0 and at most 1 second.
  if (r.Ok() && !(std::isfinite(h.tickSeconds) && h.tickSeconds > 0 && h.tickSeconds <= 1))
    r.Fail("impossible tick length " + std::to_string(h.tickSeconds));
  h.startTick = static_cast<int64_t>(r.Fixed(8, "start tick"));
  h.startPhase = r.Double("start phase");
  if (r.Ok() && !std::isfinite(h.startPhase)) r.Fail("impossible start phase");
  const uint64_t level = r.Varint("LevelInt");
  // Undoes the zigzag: 0, 1, 2, 3 become 0, -1, 1, -2.
  const int64_t levelValue = static_cast<int64_t>(level >> 1) ^ -static_cast<int64_t>(level & 1);
  if (r.Ok() && (levelValue < INT32_MIN || levelValue > INT32_MAX)) r.Fail("impossible LevelInt");
  h.levelInt = static_cast<int32_t>(levelValue);
  // Stands ahead of the inputs in the payload because it bounds both their count and their ticks.
  out.finalTick = static_cast<uint32_t>(r.Count("final tick", kMaxTicks));

  const uint64_t seats = r.Count("seat count", kReplayMaxSeats);
  // One bit for each seat number seen, to catch duplicates.
  uint32_t taken = 0;
  for (uint64_t i = 0; i < seats && r.Ok(); ++i) {
    ReplaySeat& s = h.seats.emplace_back();
    s.seat = static_cast<int>(r.Fixed(1, "seat"));
    s.rootName = r.String("fighter name", kMaxName);
    s.kind = static_cast<int>(r.Fixed(1, "kind"));
    const uint64_t tap = r.Fixed(1, "tap-to-strike flag");
    if (!r.Ok()) return;
    // The range test has to come first: it keeps the shift after it within the mask's bits.
    if (s.seat >= kReplayMaxSeats || (taken & (1u << s.seat))) r.Fail("impossible seat " + std::to_string(s.seat));
    else if (s.rootName.empty()) r.Fail("impossible fighter name: empty");
    else if (s.kind >= kReplayKinds) r.Fail("impossible kind " + std::to_string(s.kind));
    else if (tap > 1) r.Fail("impossible tap-to-strike flag " + std::to_string(tap));
    // Also runs for a seat just refused, whose number may be up to 255; the & 31 keeps that shift
    // defined.
    taken |= 1u << (s.seat & 31);
    s.tapToStrike = tap == 1;
  }

  const uint64_t extras = r.Count("extra count", kMaxExtras);
  for (uint64_t i = 0; i < extras && r.Ok(); ++i) {
    std::string key = r.String("extra key", kMaxExtraKey);
    std::string value = r.String("extra value", kMaxExtraValue);
    // Looked up before the pair is added, or every key would find itself.
    if (r.Ok() && h.Extra(key)) r.Fail("impossible extra: \"" + key + "\" twice");
    h.extras.emplace_back(std::move(key), std::move(value));
  }

  // Lists pair with seats by index, here and in CommandAt, EncodeReplay and the recorder.
  out.inputs.resize(h.seats.size());
  for (size_t i = 0; i < h.seats.size() && r.Ok(); ++i) ReadInputs(r, out.finalTick, h.seats[i].seat, out.inputs[i]);
  // Bytes left over mean that the fields and the stated payload length disagree, even though the
  // checksum matched.
  if (r.Ok() && r.Left() > 0) r.Fail("damaged: " + std::to_string(r.Left()) + " stray bytes in the payload");
}

// ---- the store -------------------------------------------------------------------------------

std::string StageForName(std::string_view stage) {
  // Cuts and replaces by byte, so a three-byte UTF-8 character becomes three underscores. Dashes
  // are replaced too, which leaves those in a file name as separators alone. A name that has been
  // through once comes out unchanged the second time, and ParseName depends on that.
  std::string s(stage.substr(0, kMaxStageInName));
  for (char& c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) c = '_';
  return s.empty() ? "_" : s;
}

// "20270104T235739.123Z": fixed width, so names sort by time.
std::string Timestamp(std::chrono::system_clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  // Rounds down for times before 1970 as well: -1 ms is second -1 with 999 ms, not second 0.
  const std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(((ms % 1000) + 1000) % 1000));
  return text;
}

bool AllDigits(std::string_view s) {
  // The emptiness test is needed because all_of holds for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads one of our own file names; false for anything else.
bool ParseName(const std::string& name, ReplayFileEntry& e) {
  // 20270104T235739.123Z-<stage>-<seed>.rbr
  constexpr size_t kStamp = 20;
  const size_t ext = std::strlen(kExtension);
  // The 4 stands for two dashes, a stage of at least one character and a seed of at least one
  // digit. Checking the length first keeps the fixed positions read below inside the name.
  if (name.size() < kStamp + 4 + ext || name.compare(name.size() - ext, ext, kExtension) != 0) return false;
  const std::string_view n(name.data(), name.size() - ext);
  if (!AllDigits(n.substr(0, 8)) || n[8] != 'T' || !AllDigits(n.substr(9, 6)) || n[15] != '.' ||
      !AllDigits(n.substr(16, 3)) || n[19] != 'Z' || n[kStamp] != '-')
    return false;
  // The last dash starts the seed; if it is the one right after the stamp, the stage is absent.
  const size_t dash = n.rfind('-');
  if (dash <= kStamp) return false;
  const std::string_view stage = n.substr(kStamp + 1, dash - kStamp - 1);
  const std::string_view seed = n.substr(dash + 1);
  // Accepts only a stage that StageForName would have produced, so a foreign file with a similar
  // name is left out of listing and pruning.
  if (stage.empty() || stage.size() > kMaxStageInName || StageForName(stage) != stage) return false;
  if (!AllDigits(seed) || seed.size() > 20) return false;
  uint64_t value = 0;
  for (char c : seed) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, since twenty digits can exceed 64 bits: 18446744073709551615
    // passes, while the same number ending in 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  e.stage = std::string(stage);
  e.seed = value;
  e.utc = std::string(n.substr(0, 4)) + "-" + std::string(n.substr(4, 2)) + "-" + std::string(n.substr(6, 2)) + " " +
          std::string(n.substr(9, 2)) + ":" + std::string(n.substr(11, 2)) + ":" + std::string(n.substr(13, 2));
  return true;
}

}  // namespace

// The page's WebAssembly and the desktop's native code round the same fight apart within seconds,
// so a replay only plays on the kind of build that made it.
#ifdef __EMSCRIPTEN__
std::string_view ReplayGameVersion() { return RAGBRAWL_VERSION " web"; }
#else
std::string_view ReplayGameVersion() { return RAGBRAWL_VERSION; }
#endif

// Returns a pointer into extras, or null when the key is absent; adding an extra may invalidate
// it.
const std::string* ReplayHeader::Extra(std::string_view key) const {
  for (const auto& [k, v] : extras)
    if (k == key) return &v;
  return nullptr;
}

// Rebuilds a tick's command from the sparse inputs: the latest one at or before the tick applies.
// With inputs on ticks 10 and 25, tick 24 still gets the stick and strike of tick 10. An unknown
// seat, a tick before the first input or one from finalTick on gets a default command carrying
// just the tick.
FighterCommand Replay::CommandAt(int seat, uint32_t tick) const {
  FighterCommand c;
  c.tick = tick;
  if (tick >= finalTick) return c;
  for (size_t i = 0; i < header.seats.size() && i < inputs.size(); ++i) {
    if (header.seats[i].seat != seat) continue;
    const auto& list = inputs[i];
    // Finds the first input after the tick, so the one wanted is a step back; at the beginning
    // there is none yet.
    auto it = std::upper_bound(list.begin(), list.end(), tick,
                               [](uint32_t t, const ReplayInput& in) { return t < in.tick; });
    if (it == list.begin()) return c;
    const ReplayInput& in = *--it;
    c.stickX = StickAxisFromByte(in.stickX);
    c.stickZ = StickAxisFromByte(in.stickZ);
    c.strike = in.strike;
    // Jump and skill count on their own tick only. Held like strike, a single press would repeat
    // until the next input.
    c.jump = in.jump && in.tick == tick;
    c.skill = in.skill && in.tick == tick;
    return c;
  }
  return c;
}

// ---- recording -------------------------------------------------------------------------------

void ReplayRecorder::Begin(ReplayHeader header, uint32_t reserveTicks) {
  // Starts from nothing, dropping whatever an earlier recording still held.
  replay_ = Replay{};
  replay_.header = std::move(header);
  replay_.inputs.resize(replay_.header.seats.size());
  // Busy input (the autopilot, a thumb on the stick) changes something in 35 to 50 ticks of 60.
  for (auto& list : replay_.inputs) list.reserve(reserveTicks / 3 * 2);
  // Starting at -1 lets a command on tick 0 pass the rising-tick test in Record.
  lastTick_.assign(replay_.header.seats.size(), -1);
  recording_ = true;
}

// Keeps a command only if it changes something, and returns true even when it stored nothing.
// False means that no recording is running, the seat is unknown, or the tick is not later than the
// seat's last one.
bool ReplayRecorder::Record(int seat, const FighterCommand& command) {
  if (!recording_) return false;
  for (size_t i = 0; i < replay_.header.seats.size(); ++i) {
    if (replay_.header.seats[i].seat != seat) continue;
    if (static_cast<int64_t>(command.tick) <= lastTick_[i]) return false;
    // Moves with every accepted command, stored or not, so that Snapshot and End know how far the
    // recording reaches.
    lastTick_[i] = command.tick;
    auto& list = replay_.inputs[i];
    ReplayInput in;
    in.tick = command.tick;
    // Rounded to bytes before the comparison, so a stick move too small to change its byte adds no
    // input.
    in.stickX = QuantiseStickAxis(command.stickX);
    in.stickZ = QuantiseStickAxis(command.stickZ);
    in.strike = command.strike;
    in.jump = command.jump;
    in.skill = command.skill;
    const ReplayInput held = list.empty() ? ReplayInput{} : list.back();
    // Jump and skill are stored each time they are set, since playback does not hold them: presses
    // on ticks 5 and 6 need two inputs. Releasing them needs none.
    if (in.jump || in.skill || in.stickX != held.stickX || in.stickZ != held.stickZ || in.strike != held.strike)
      list.push_back(in);
    return true;
  }
  return false;
}

Replay ReplayRecorder::Snapshot(uint32_t finalTick) const {
  // A copy, so recording goes on undisturbed.
  Replay copy = replay_;
  // Raises the end to cover each accepted tick: asked for 100 with a last tick of 120, it becomes
  // 121. A lower end would make the reader refuse the later inputs.
  for (int64_t last : lastTick_)
    if (last >= static_cast<int64_t>(finalTick)) finalTick = static_cast<uint32_t>(last + 1);
  copy.finalTick = finalTick;
  return copy;
}

Replay ReplayRecorder::End(uint32_t finalTick) {
  // Record refuses commands from here until the next Begin, as the replay is moved out below.
  recording_ = false;
  for (int64_t last : lastTick_)
    if (last >= static_cast<int64_t>(finalTick)) finalTick = static_cast<uint32_t>(last + 1);
  replay_.finalTick = finalTick;
  lastTick_.clear();
  return std::move(replay_);
}

// ---- encoding and parsing --------------------------------------------------------------------

std::string EncodeReplay(const Replay& replay) {
  const ReplayHeader& h = replay.header;
  // The payload is built on its own first, because its length has to be written ahead of it.
  // Values are not checked here; SaveReplay does that by parsing the result.
  std::string p;
  PutString(p, h.gameVersion);
  PutString(p, h.stage);
  PutFixed(p, h.seed, 8);
  PutDouble(p, h.tickSeconds);
  PutFixed(p, static_cast<uint64_t>(h.startTick), 8);
  PutDouble(p, h.startPhase);
  // Zigzag keeps small negative levels short: -1 becomes 1, 1 becomes 2 and -2 becomes 3.
  PutVarint(p, (static_cast<uint64_t>(h.levelInt) << 1) ^ static_cast<uint64_t>(h.levelInt < 0 ? -1 : 0));
  PutVarint(p, replay.finalTick);
  PutVarint(p, h.seats.size());
  for (const ReplaySeat& s : h.seats) {
    p.push_back(static_cast<char>(s.seat));
    PutString(p, s.rootName);
    p.push_back(static_cast<char>(s.kind));
    p.push_back(s.tapToStrike ? 1 : 0);
  }
  PutVarint(p, h.extras.size());
  for (const auto& [key, value] : h.extras) {
    PutString(p, key);
    PutString(p, value);
  }
  static const std::vector<ReplayInput> kNone;
  // A seat without a list still writes a count of 0, since the reader expects one for each seat.
  for (size_t i = 0; i < h.seats.size(); ++i) PutInputs(p, i < replay.inputs.size() ? replay.inputs[i] : kNone);

  std::string out(kMagic, sizeof kMagic);
  PutFixed(out, h.formatVersion, 4);
  PutFixed(out, p.size(), 4);
  out += p;
  // The checksum is computed before its own bytes are appended, so it covers magic, version,
  // length and payload.
  PutFixed(out, ReplayChecksum(out), 4);
  return out;
}

// Checks from the outside in: magic, version, length, checksum, and only then the payload. On
// failure out is an empty replay and why holds the reason; on success why is left as it was.
bool ParseReplay(std::string_view bytes, Replay& out, std::string& why) {
  out = Replay{};
  // Input shorter than the magic skips this test and is reported as truncated below.
  if (bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    why = "not a replay file";
    return false;
  }
  if (bytes.size() < kPrelude) {
    why = "truncated: " + std::to_string(bytes.size()) + " bytes";
    return false;
  }
  Reader prelude{bytes.substr(0, kPrelude), sizeof kMagic, {}};
  const uint64_t version = prelude.Fixed(4, "version");
  const uint64_t length = prelude.Fixed(4, "length");
  // Judged before length and checksum, so a file of another format is told apart from a damaged
  // one.
  if (version != kReplayFormatVersion) {
    why = "replay format version " + std::to_string(version) + ", this game reads " +
          std::to_string(kReplayFormatVersion);
    return false;
  }
  // Bounded before it goes into the sizes computed below.
  if (length > kMaxFileBytes) {
    why = "damaged: a payload of " + std::to_string(length) + " bytes";
    return false;
  }
  const size_t whole = kPrelude + length + 4;
  if (bytes.size() < whole) {
    why = "truncated: " + std::to_string(bytes.size()) + " of " + std::to_string(whole) + " bytes";
    return false;
  }
  if (bytes.size() > whole) {
    why = "damaged: " + std::to_string(bytes.size() - whole) + " stray bytes after the end";
    return false;
  }
  Reader sum{bytes.substr(whole - 4), 0, {}};
  if (sum.Fixed(4, "checksum") != ReplayChecksum(bytes.substr(0, whole - 4))) {
    why = "damaged: checksum mismatch";
    return false;
  }
  out.header.formatVersion = static_cast<uint32_t>(version);
  Reader r{bytes.substr(kPrelude, length), 0, {}};
  ReadPayload(r, out);
  if (!r.Ok()) {
    why = r.why;
    // Drops the fields read before the failure, so no caller sees half a replay.
    out = Replay{};
    return false;
  }
  return true;
}

bool LoadReplay(const std::filesystem::path& path, Replay& out, std::string& why) {
  out = Replay{};
  std::string bytes, error;
  switch (AtomicFile::Read(path, bytes, error, kMaxFileBytes + kPrelude + 4)) {
    case AtomicFile::ReadResult::Ok: break;
    case AtomicFile::ReadResult::Missing: why = "replay " + path.string() + ": no such file"; return false;
    case AtomicFile::ReadResult::NotRegular:
    case AtomicFile::ReadResult::Failed: why = "replay " + path.string() + ": " + error; return false;
  }
  if (ParseReplay(bytes, out, why)) return true;
  why = "replay " + path.string() + " refused: " + why;
  return false;
}

// ---- the store -------------------------------------------------------------------------------

ReplaySaveResult SaveReplay(const Replay& replay, const std::filesystem::path& dataFolder,
                            std::chrono::system_clock::time_point now) {
  ReplaySaveResult result;
  const std::string bytes = EncodeReplay(replay);
  Replay check;
  // Parsing the bytes back stops a replay that LoadReplay would refuse, such as one with a
  // repeated tick, before anything is written or an old file removed.
  if (!ParseReplay(bytes, check, result.why)) {
    result.why = "replay not saved: it would not load back (" + result.why + ")";
    return result;
  }
  const std::filesystem::path folder = dataFolder / kFolder;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // This test decides, not the error from creating the folder, which is overwritten here.
  if (!std::filesystem::is_directory(folder, ec)) {
    result.why = "replay not saved: " + folder.string() + " is not a usable folder";
    return result;
  }
  const std::string tail = "-" + StageForName(replay.header.stage) + "-" + std::to_string(replay.header.seed) + kExtension;
  // A name already taken (two saves in one millisecond) moves on by a millisecond.
  std::filesystem::path file;
  for (int i = 0; i < 1000; ++i, now += std::chrono::milliseconds(1)) {
    file = folder / (Timestamp(now) + tail);
    // Looks at the entry itself and not at a link's target, so a dangling link also counts as a
    // name taken.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) break;
  }
  std::string error;
  if (!AtomicFile::Write(file, bytes, error)) {
    result.why = "replay not saved: " + error;
    return result;
  }
  // Set before the old files are pruned: a failed removal leaves ok true and only fills in why.
  result.ok = true;
  result.file = file;

  const std::vector<ReplayFileEntry> stored = ListReplays(dataFolder);
  // Counting the new file from the start and skipping it below keeps it even if a clock set back
  // makes it sort as old. The list runs newest first, so the removals fall on the oldest.
  int kept = 1;  // the one just written
  for (const ReplayFileEntry& e : stored) {
    if (e.file == file) continue;
    if (kept < kReplaysKept) {
      ++kept;
      continue;
    }
    if (std::filesystem::remove(e.file, ec)) ++result.removed;
    else if (result.why.empty()) result.why = "old replay " + e.file.string() + " not removed: " + ec.message();
  }
  return result;
}

std::vector<ReplayFileEntry> ListReplays(const std::filesystem::path& dataFolder) {
  std::vector<ReplayFileEntry> list;
  std::error_code ec;
  std::filesystem::directory_iterator it(dataFolder / kFolder, ec);
  // A folder that is missing or cannot be opened gives an empty list, not an error.
  if (ec) return list;
  for (const auto& entry : it) {
    ReplayFileEntry e;
    std::error_code typeError;
    // Only our own regular files: a link or a folder of that name is not ours to list or delete.
    if (!ParseName(entry.path().filename().string(), e) || entry.is_symlink(typeError) ||
        !entry.is_regular_file(typeError))
      continue;
    e.file = entry.path();
    list.push_back(std::move(e));
  }
  // The name starts with the time, so newest first is the names backwards.
  std::sort(list.begin(), list.end(), [](const ReplayFileEntry& a, const ReplayFileEntry& b) {
    return a.file.filename().string() > b.file.filename().string();
  });
  return list;
}

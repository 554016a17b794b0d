/*
 * Drives replays through recording, encoding, parsing and the folder store, and compares what
 * comes back with what went in. Seeded synthetic hands feed a recorder, and the resulting Replay
 * is encoded to bytes or saved to a scratch folder and read again. Input lists are indexed by a
 * seat's position in the header, while Record and CommandAt take the seat number; the two differ
 * here on purpose of the header's order. The refusal tests take a good file apart into prelude,
 * payload and checksum, damage one piece and, where the checksum would hide the damage, seal it
 * again.
 */
#include "match/replay.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>

namespace {

namespace fs = std::filesystem;

// A scratch data folder, removed afterwards.
struct TempFolder {
  fs::path path;
  TempFolder() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string of its
    // own, still alive when the call returns a pointer into it.
    std::string pattern = (fs::temp_directory_path() / "ragbrawl-replay-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // With an error code, a failed removal is reported in ec instead of being thrown out of a
    // destructor, which would end the test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Values picked to show loss: a seed with its top bit set, a negative start tick too large for 32
// bits, a negative level and a phase with a full double's digits. The seats stand in the order 0,
// 2, 3, 1, so position 1 is seat 2, and code that mixes up position and seat number fails. Seat 1
// is last, which the refusal cases rely on.
ReplayHeader FourSeats() {
  ReplayHeader h;
  h.stage = "ChallengeSingle1";
  h.seed = 0xFEDCBA9876543210ull;
  h.tickSeconds = 1.0 / 60;
  h.startTick = -1234567890123ll;
  h.startPhase = 0.013333333333333338;
  h.levelInt = -3;
  h.seats = {{0, "Player", 2, false}, {2, "玩家3", 5, true}, {3, "P4", 0, false}, {1, "P2", 4, true}};
  h.extras = {{"mode", "local"}, {"names", "玩家1,玩家2"}};
  return h;
}

// Input like a thumb or the autopilot: the heading wanders by up to turnDeg a tick and now and
// then swings round to a new target, the stick is let go for a while now and then; strike is held
// in bursts; a jump every few seconds, a skill more rarely.
struct BusyHand {
  // The hand's sole source of chance. The standard fixes mt19937's output for a given seed, so the
  // same seed and settings repeat the same draws.
  std::mt19937 rng;
  float turnDeg;
  int retargetEvery;  // mean ticks between big swings
  float heading = 0;
  int idle = 0, strikeLeft = 0;
  bool strike = false;

  BusyHand(unsigned seed, float turn, int retarget) : rng(seed), turnDeg(turn), retargetEvery(retarget) {}
  static float Radians(float deg) { return deg * 0.017453292f; }
  // A number from 0 to n - 1; n must be above zero because it is the divisor.
  int Below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  float Between(float a, float b) { return a + (b - a) * static_cast<float>(rng()) / 4294967295.0f; }

  // Call it once per tick, in order: the countdowns move by one per call whatever tick is passed
  // in, and the tick is merely copied into the command.
  FighterCommand Next(uint32_t tick) {
    FighterCommand c;
    c.tick = tick;
    // A pause of 30 centres the stick on this tick and the next 29; on the call that counts idle
    // down to 0 the stick is out again. No new pause is drawn while one is running.
    if (idle > 0) --idle;
    else if (Below(600) == 0) idle = 30 + Below(90);
    if (Below(retargetEvery) == 0) heading += Radians(Between(-90, 90));
    // The heading keeps drifting while the stick is let go, so it usually comes back pointing
    // somewhere else.
    heading += Radians(Between(-turnDeg, turnDeg));
    if (idle == 0) {
      c.stickX = std::cos(heading);
      c.stickZ = std::sin(heading);
    }
    // strikeLeft starts at 0, so the first call already flips strike on. After that a hold lasts
    // 30 to 89 ticks and a rest 60 to 179.
    if (--strikeLeft <= 0) {
      strike = !strike;
      strikeLeft = strike ? 30 + Below(60) : 60 + Below(120);
    }
    c.strike = strike;
    // One chance in 240 per tick is a jump about every 4 seconds at 60 ticks a second; the skill's
    // one in 600 is about every 10.
    c.jump = Below(240) == 0;
    c.skill = Below(600) == 0;
    return c;
  }
};

// Takes the stick to its byte and back, as a replay does, so commands read back can be compared
// exactly with no tolerance. Tick and buttons pass through unchanged.
FighterCommand Quantised(FighterCommand c) {
  c.stickX = StickAxisFromByte(QuantiseStickAxis(c.stickX));
  c.stickZ = StickAxisFromByte(QuantiseStickAxis(c.stickZ));
  return c;
}

bool SameCommand(const FighterCommand& a, const FighterCommand& b) { return a.tick == b.tick && a.SameInput(b); }

// Records ticks of every seat's hand; what each seat should read back, per tick.
Replay RecordBusy(uint32_t ticks, float turnDeg, int retargetEvery, std::vector<std::vector<FighterCommand>>* expected = nullptr) {
  ReplayRecorder recorder;
  const ReplayHeader header = FourSeats();
  recorder.Begin(header);
  std::vector<BusyHand> hands;
  // Seeds 7, 8, 9 and 10 give the four seats different streams, so swapped seats would show up in
  // the comparison.
  for (size_t i = 0; i < header.seats.size(); ++i) hands.emplace_back(static_cast<unsigned>(7 + i), turnDeg, retargetEvery);
  if (expected) expected->assign(header.seats.size(), {});
  for (uint32_t t = 0; t < ticks; ++t)
    for (size_t i = 0; i < header.seats.size(); ++i) {
      const FighterCommand c = hands[i].Next(t);
      EXPECT_TRUE(recorder.Record(header.seats[i].seat, c));
      // Filed under the seat's position in the header, not its number: expected[1] belongs to seat
      // 2.
      if (expected) (*expected)[i].push_back(Quantised(c));
    }
  // The final tick is one past the last recorded one: with 300 ticks the inputs run from 0 to 299.
  return recorder.End(ticks);
}

// Drops the 12 bytes in front (4 of magic, 4 of version, 4 of payload length) and the 4 of
// checksum behind, 16 in all. The file must be a whole one, or the subtraction wraps round.
std::string Payload(const std::string& file) { return file.substr(12, file.size() - 16); }

// A file around payload with a good prelude and checksum.
std::string Sealed(std::string_view payload) {
  std::string out = "RBRP";
  // Both numbers go out lowest byte first: a length of 300, or 0x12C, becomes 2C 01 00 00.
  for (uint32_t v : {kReplayFormatVersion, static_cast<uint32_t>(payload.size())})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  out += payload;
  // The sum covers the prelude as well as the payload, so it must be taken before its own bytes
  // are appended.
  const uint32_t sum = ReplayChecksum(out);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(sum >> (8 * i)));
  return out;
}

// Gives the parser's reason, or "accepted", so that a case needs one string comparison. On the way
// it checks that a refusal has a reason and that it fits on one line.
std::string Refusal(std::string_view bytes) {
  Replay out;
  std::string why;
  if (ParseReplay(bytes, out, why)) return "accepted";
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  return why;
}

TEST(ReplayTest, FourSeatsComeBackExactlyThroughTheStore) {
  TempFolder data;
  std::vector<std::vector<FighterCommand>> expected;
  // Three minutes at the header's 60 ticks a second, 10800 ticks per seat.
  constexpr uint32_t kTicks = 3 * 60 * 60;
  const Replay made = RecordBusy(kTicks, 1.0f, 60, &expected);

  // Every stick byte, presses on consecutive ticks, and a seat that skips ticks (they hold).
  ReplayHeader header = FourSeats();
  ReplayRecorder recorder;
  recorder.Begin(header);
  std::vector<FighterCommand> sweep;
  // Bytes -127 to 127 land on ticks 0 to 254, with Z running against X. -128 is left out because
  // the format refuses it.
  for (int b = -127; b <= 127; ++b) {
    FighterCommand c;
    c.tick = static_cast<uint32_t>(b + 127);
    c.stickX = StickAxisFromByte(static_cast<int8_t>(b));
    c.stickZ = StickAxisFromByte(static_cast<int8_t>(-b));
    c.jump = b % 2 == 0;
    c.skill = b % 3 == 0;
    // The remainder of a negative number is zero or negative in C++, so strike stays held for all
    // b up to 1; from there it is off for 2, 3 and 4 and on for 5 and 6, and so on.
    c.strike = b % 5 < 2;
    ASSERT_TRUE(recorder.Record(0, c));
    sweep.push_back(c);
  }
  FighterCommand held;
  held.tick = 10;
  held.stickX = 0.5f;
  held.strike = true;
  held.jump = true;
  ASSERT_TRUE(recorder.Record(3, held));
  // Ends well after the last input at tick 254, which leaves ticks where a seat can only be
  // holding its earlier input.
  const Replay small = recorder.End(300);

  for (const Replay* replay : {&made, &small}) {
    const ReplaySaveResult saved = SaveReplay(*replay, data.path);
    ASSERT_TRUE(saved.ok) << saved.why;
    Replay back;
    std::string why;
    ASSERT_TRUE(LoadReplay(saved.file, back, why)) << why;
    const ReplayHeader& h = back.header;
    EXPECT_EQ(h.gameVersion, ReplayGameVersion());
    EXPECT_EQ(h.stage, "ChallengeSingle1");
    EXPECT_EQ(h.seed, header.seed);
    // Compares the bytes of the doubles, so even a rounding in the last digit fails.
    EXPECT_EQ(std::memcmp(&h.tickSeconds, &header.tickSeconds, sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(&h.startPhase, &header.startPhase, sizeof(double)), 0);
    EXPECT_EQ(h.startTick, header.startTick);
    EXPECT_EQ(h.levelInt, -3);
    ASSERT_EQ(h.seats.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(h.seats[i].seat, header.seats[i].seat);
      EXPECT_EQ(h.seats[i].rootName, header.seats[i].rootName);
      EXPECT_EQ(h.seats[i].kind, header.seats[i].kind);
      EXPECT_EQ(h.seats[i].tapToStrike, header.seats[i].tapToStrike);
    }
    ASSERT_NE(h.Extra("names"), nullptr);
    EXPECT_EQ(*h.Extra("names"), "玩家1,玩家2");
    EXPECT_EQ(h.Extra("absent"), nullptr);
    EXPECT_EQ(back.finalTick, replay->finalTick);
    // Encoding the loaded replay again must give the same bytes, which also covers the inputs that
    // this loop doesn't look at one by one.
    EXPECT_EQ(EncodeReplay(back), EncodeReplay(*replay));
  }

  Replay back;
  std::string why;
  ASSERT_TRUE(ParseReplay(EncodeReplay(made), back, why)) << why;
  // Counts mismatches over 43200 commands and reports once, rather than printing a failure for
  // each.
  int wrong = 0;
  for (size_t i = 0; i < 4; ++i)
    for (uint32_t t = 0; t < kTicks; ++t)
      wrong += !SameCommand(back.CommandAt(header.seats[i].seat, t), expected[i][t]);
  EXPECT_EQ(wrong, 0);

  ASSERT_TRUE(ParseReplay(EncodeReplay(small), back, why)) << why;
  // The sweep's sticks were made from bytes, so they need no quantising before the comparison;
  // held's 0.5 below does.
  for (const FighterCommand& c : sweep) EXPECT_TRUE(SameCommand(back.CommandAt(0, c.tick), c)) << c.tick;
  EXPECT_TRUE(SameCommand(back.CommandAt(3, 10), Quantised(held)));
  FighterCommand after = Quantised(held);
  // Stick and strike last until the next input, but a jump belongs to its own tick. Tick 299 is
  // the last one before the final tick of 300.
  after.jump = false;
  for (uint32_t t : {11u, 150u, 299u}) {
    after.tick = t;
    EXPECT_TRUE(SameCommand(back.CommandAt(3, t), after)) << t;
  }
  // Outside a seat's recorded span CommandAt is expected to give a default command that carries
  // the tick asked for.
  FighterCommand none;
  none.tick = 9;
  EXPECT_TRUE(SameCommand(back.CommandAt(3, 9), none));  // before the seat's first input
  none.tick = 300;
  EXPECT_TRUE(SameCommand(back.CommandAt(3, 300), none));  // the match is over
  none.tick = 20;
  EXPECT_TRUE(SameCommand(back.CommandAt(1, 20), none));  // a seat that never moved
}

TEST(ReplayTest, RecorderKeepsOnlyWhatItCanReplay) {
  ReplayRecorder recorder;
  FighterCommand c;
  c.stickX = 1;
  EXPECT_FALSE(recorder.Record(0, c));  // not begun
  recorder.Begin(FourSeats());
  EXPECT_TRUE(recorder.Record(0, c));
  EXPECT_FALSE(recorder.Record(0, c));   // the same tick again
  c.tick = 5;
  EXPECT_TRUE(recorder.Record(0, c));    // no change: kept as nothing
  c.tick = 4;
  EXPECT_FALSE(recorder.Record(0, c));   // backwards
  c.tick = 6;
  EXPECT_TRUE(recorder.Record(2, c));
  c.tick = 40;
  EXPECT_TRUE(recorder.Record(1, c));
  EXPECT_FALSE(recorder.Record(4, c));   // no such seat in the match
  const Replay r = recorder.End(10);     // the last recorded tick is still in the match
  // The last input came at tick 40, so End raises the 10 it was given to 41, one past that input.
  EXPECT_EQ(r.finalTick, 41u);
  ASSERT_EQ(r.inputs.size(), 4u);
  // The repeat at tick 5 was accepted but changed nothing, so the first input is the sole entry in
  // seat 0's list.
  EXPECT_EQ(r.inputs[0].size(), 1u);
  EXPECT_FALSE(recorder.Record(0, c));   // ended
  Replay back;
  std::string why;
  EXPECT_TRUE(ParseReplay(EncodeReplay(r), back, why)) << why;
}

TEST(ReplayTest, RefusesDamagedTruncatedForeignAndImpossibleFiles) {
  ReplayHeader header = FourSeats();
  Replay good;
  good.header = header;
  good.finalTick = 100;
  good.inputs.assign(4, {});
  // Ticks 0, 7 and 60 for the first seat, all below the final tick of 100; the other three seats
  // have empty lists. The cases below move one of these numbers at a time.
  good.inputs[0] = {{0, 10, -20, true, false, false}, {7, 10, 0, false, true, false}, {60, 127, -127, false, false, true}};
  const std::string file = EncodeReplay(good);
  // The base must parse first, otherwise a refusal below could come from the base and not from the
  // change.
  ASSERT_EQ(Refusal(file), "accepted");

  // Each case changes the good replay (encoded normally) or its bytes.
  struct Case {
    const char* name;
    std::function<std::string()> bytes;
    const char* reason;
  };
  auto changed = [&](std::function<void(Replay&)> change) {
    // Captures by value: the returned function outlives the parameter change, and it works on a
    // fresh copy of good, so no case sees another's edits.
    return [=] {
      Replay r = good;
      change(r);
      return EncodeReplay(r);
    };
  };
  // Edits the finished bytes and leaves the checksum as it was. A case that expects a reason other
  // than the checksum therefore relies on that check coming earlier in the parser.
  auto patched = [&](std::function<void(std::string&)> change) {
    return [=] {
      std::string b = file;
      change(b);
      return b;
    };
  };
  // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02,
  // and 100 is the single byte 64.
  auto varint = [](uint64_t v) {
    std::string s;
    for (; v >= 0x80; v >>= 7) s.push_back(static_cast<char>((v & 0x7F) | 0x80));
    s.push_back(static_cast<char>(v));
    return s;
  };
  // The last byte is the input count of seat 1, the header's last seat, whose list is empty. Cases
  // that replace this byte with a varint are putting in a different count.
  const std::string payload = Payload(file);
  // One seat at the stick's edge whose last input changes only the strike: that flags byte ends
  // the payload.
  Replay edge;
  edge.header = header;
  edge.header.seats.resize(1);
  edge.finalTick = 10;
  edge.inputs = {{{0, 127, 0, false, false, false}, {1, 127, 0, true, false, false}}};
  std::string edgePayload = Payload(EncodeReplay(edge));
  // With the old flags byte gone, a case can append its own last input. The stick's X is already
  // at 127, so a nudge of 7 makes 134, which no stick byte may be.
  edgePayload.pop_back();
  // Each reason is a fragment of the expected message. Some pin down an edge: a final tick of 60
  // refuses the input at tick 60, since the final tick is exclusive, and five seats are one more
  // than a match holds. Byte 11 is the top byte of the payload length, so 0x7F there claims about
  // two gigabytes.
  const Case cases[] = {
      {"empty", [] { return std::string(); }, "truncated: 0 bytes"},
      {"a few bytes", patched([](std::string& b) { b.resize(6); }), "truncated"},
      {"half", patched([](std::string& b) { b.resize(b.size() / 2); }), "truncated"},
      {"last byte gone", patched([](std::string& b) { b.pop_back(); }), "truncated"},
      {"not ours", [] { return std::string("{\"json\": true}"); }, "not a replay file"},
      {"format version 2", patched([](std::string& b) { b[4] = 2; }), "replay format version 2, this game reads 1"},
      {"game version", changed([](Replay& r) { r.header.gameVersion = "0.0.1"; }), "made by ragbrawl 0.0.1"},
      {"a bit flipped", patched([](std::string& b) { b[40] ^= 0x10; }), "checksum"},
      {"checksum flipped", patched([](std::string& b) { b.back() ^= 1; }), "checksum"},
      {"byte appended", patched([](std::string& b) { b += 'x'; }), "1 stray bytes after the end"},
      {"huge length", patched([](std::string& b) { b[11] = 0x7F; }), "damaged: a payload of"},
      {"kind 6", changed([](Replay& r) { r.header.seats[1].kind = 6; }), "impossible kind 6"},
      {"seat 4", changed([](Replay& r) { r.header.seats[2].seat = 4; }), "impossible seat 4"},
      {"seat twice", changed([](Replay& r) { r.header.seats[3].seat = 0; }), "impossible seat 0"},
      {"five seats", changed([](Replay& r) { r.header.seats.push_back({}); }), "impossible seat count 5"},
      {"stick -128", changed([](Replay& r) { r.inputs[0][1].stickZ = -128; }), "stick byte -128"},
      {"tick repeats", changed([](Replay& r) { r.inputs[0][1].tick = 0; }), "a tick repeats"},
      {"ticks backwards", changed([](Replay& r) { r.inputs[0][2].tick = 3; }), "past the final tick"},
      {"input after the end", changed([](Replay& r) { r.finalTick = 60; }), "past the final tick 60"},
      {"tick length 0", changed([](Replay& r) { r.header.tickSeconds = 0; }), "impossible tick length"},
      {"tick length NaN", changed([](Replay& r) { r.header.tickSeconds = std::nan(""); }), "impossible tick length"},
      {"phase infinite", changed([](Replay& r) { r.header.startPhase = INFINITY; }), "impossible start phase"},
      {"no stage", changed([](Replay& r) { r.header.stage.clear(); }), "stage name: empty"},
      {"bad UTF-8", changed([](Replay& r) { r.header.seats[0].rootName = "P\xC0\xAF"; }), "not printable UTF-8"},
      {"new line in a name", changed([](Replay& r) { r.header.seats[0].rootName = "P\nQ"; }), "not printable UTF-8"},
      {"long name", changed([](Replay& r) { r.header.seats[0].rootName.assign(200, 'a'); }), "200 bytes long"},
      {"extra twice", changed([](Replay& r) { r.header.extras.push_back({"mode", "x"}); }), "\"mode\" twice"},
      {"final tick too far", changed([](Replay& r) { r.finalTick = 1u << 30; }), "impossible final tick"},
      // Resealed payloads: the checksum is right, the contents are not.
      {"payload cut short", [&] { return Sealed(payload.substr(0, payload.size() - 3)); }, "runs past the end"},
      {"payload with a tail", [&] { return Sealed(payload + '\0'); }, "stray bytes in the payload"},
      {"huge input count", [&] { return Sealed(payload.substr(0, payload.size() - 1) + varint(1ull << 62)); },
       "impossible input count of seat 1"},
      {"varint too long", [&] { return Sealed(payload.substr(0, payload.size() - 1) + std::string(11, '\xFF')); },
       "too large"},
      {"stick nudged past the edge", [&] { return Sealed(edgePayload + "\x21\x07"); }, "stick byte 134"},
      {"unknown stick change", [&] { return Sealed(edgePayload + "\x23"); }, "impossible stick change"},
      {"string longer than the file", [&] { return Sealed(varint(100) + "0.1"); }, "game version runs past the end"},
  };
  for (const Case& c : cases) {
    const std::string why = Refusal(c.bytes());
    // Looks for the fragment anywhere in the message, so wording around it may change freely.
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
}

// Any byte of a good payload set to anything, resealed: parsing never misbehaves, and what it
// accepts is a replay a recorder could have made.
TEST(ReplayTest, ResealedMutationsAreRefusedOrSound) {
  // Kept to 300 ticks because the loops below parse the whole payload up to five times per byte.
  const Replay made = RecordBusy(300, 1.0f, 60);
  const std::string payload = Payload(EncodeReplay(made));
  int accepted = 0, refused = 0;
  for (size_t at = 0; at < payload.size(); ++at)
    for (unsigned char v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::string p = payload;
      // Writing the value already there would leave the good replay unchanged and count it as an
      // accepted mutation.
      if (static_cast<unsigned char>(p[at]) == v) continue;
      p[at] = static_cast<char>(v);
      Replay out;
      std::string why;
      if (!ParseReplay(Sealed(p), out, why)) {
        ++refused;
        continue;
      }
      ++accepted;
      uint32_t seatsSeen = 0;
      ASSERT_EQ(out.inputs.size(), out.header.seats.size());
      for (size_t i = 0; i < out.header.seats.size(); ++i) {
        const ReplaySeat& s = out.header.seats[i];
        // seatsSeen has one bit per seat number: after seats 0 and 2 it is 5, and a second seat 2
        // would find its bit set. Kinds run from 0 to 5.
        ASSERT_TRUE(s.seat >= 0 && s.seat < 4 && !(seatsSeen & (1u << s.seat)) && s.kind >= 0 && s.kind < 6);
        seatsSeen |= 1u << s.seat;
        // Signed and 64 bits wide, so that -1 lies below a first input at tick 0 and no 32-bit
        // tick wraps in the comparison.
        int64_t last = -1;
        for (const ReplayInput& in : out.inputs[i]) {
          ASSERT_GT(static_cast<int64_t>(in.tick), last);
          ASSERT_LT(in.tick, out.finalTick);
          ASSERT_NE(in.stickX, -128);
          ASSERT_NE(in.stickZ, -128);
          last = in.tick;
        }
      }
    }
  // Both counts must be above zero, or one of the two branches was never tried and the test proved
  // less than it seems.
  EXPECT_GT(refused, 0);
  EXPECT_GT(accepted, 0);  // stick bytes and flags are free to be anything sound
}

TEST(ReplayTest, StoreKeepsTheLatestTwentyOfItsOwnFiles) {
  TempFolder data;
  const fs::path folder = data.path / "replays";
  // A folder under a name shaped like the store's own, and dated long before the saves below.
  // Pruning that went by name alone would pick it first.
  fs::create_directories(folder / "20000101T000000.000Z-Folder-1.rbr");
  const std::vector<std::string> foreign = {"notes.txt", "20000101T000000.000Z-Old-1.rbr.bak",
                                            "19990101T000000.000Z-Bad-Name-x.rbr", "mine.rbr"};
  for (const std::string& name : foreign) std::ofstream(folder / name) << "keep me";
  // The link's target doesn't exist, so this entry has a fitting name but no regular file behind
  // it.
  fs::create_symlink(data.path / "nowhere", folder / "20000101T000000.000Z-Link-1.rbr");

  Replay r;
  r.header = FourSeats();
  r.finalTick = 10;
  r.inputs.assign(4, {});
  const auto base = std::chrono::system_clock::time_point(std::chrono::seconds(1800000000));  // 2027-01-15
  std::vector<fs::path> written;
  for (int i = 0; i < 25; ++i) {
    // Two saves of one seed in the same millisecond still get names of their own.
    r.header.seed = static_cast<uint64_t>(i / 2);
    const ReplaySaveResult saved = SaveReplay(r, data.path, base + std::chrono::seconds(i / 2));
    ASSERT_TRUE(saved.ok) << saved.why;
    // The first 20 saves fit; from the 21st on, each save pushes out one older file, five in all.
    EXPECT_EQ(saved.removed, i >= 20 ? 1 : 0);
    written.push_back(saved.file);
  }
  EXPECT_EQ(written[0].filename().string(), "20270115T080000.000Z-ChallengeSingle1-0.rbr");
  // Saves 0 and 1 share time, stage and seed, so the second name moves on by a millisecond instead
  // of overwriting the first file.
  EXPECT_EQ(written[1].filename().string(), "20270115T080000.001Z-ChallengeSingle1-0.rbr");

  const std::vector<ReplayFileEntry> list = ListReplays(data.path);
  ASSERT_EQ(list.size(), 20u);
  for (size_t i = 0; i < list.size(); ++i) {
    // The list runs newest first: entry 0 is save 24 with seed 12, and entry 19 is save 5 with
    // seed 2.
    EXPECT_EQ(list[i].file, written[24 - i]);
    EXPECT_EQ(list[i].seed, (24 - i) / 2);
    EXPECT_EQ(list[i].stage, "ChallengeSingle1");
  }
  EXPECT_EQ(list[0].utc, "2027-01-15 08:00:12");
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(fs::exists(written[i]));
  for (const std::string& name : foreign) EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
  EXPECT_TRUE(fs::is_directory(folder / "20000101T000000.000Z-Folder-1.rbr"));
  // is_symlink looks at the link itself; exists would follow it to the missing target and say no.
  EXPECT_TRUE(fs::is_symlink(folder / "20000101T000000.000Z-Link-1.rbr"));

  // A stage name cannot steer the file out of replays/, and a replay that would not load back
  // is not written at all.
  r.header.stage = "../../Ring 2/x";
  const ReplaySaveResult odd = SaveReplay(r, data.path, base);
  ASSERT_TRUE(odd.ok) << odd.why;
  EXPECT_EQ(odd.file.parent_path(), folder);
  // The six characters of "../../" turn into six underscores, and the space and the last slash
  // into one each. The seed is still 12 from the loop's last save.
  EXPECT_EQ(odd.file.filename().string(), "20270115T080000.000Z-______Ring_2_x-12.rbr");
  r.header.seats[0].kind = 9;
  const ReplaySaveResult bad = SaveReplay(r, data.path, base);
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.why.find("impossible kind 9"), std::string::npos) << bad.why;
  // The refused save must leave the number of listed replays as it was.
  EXPECT_EQ(ListReplays(data.path).size(), 20u);
}

TEST(ReplayTest, LoadNamesTheFileAndTheReason) {
  TempFolder data;
  Replay out;
  std::string why;
  EXPECT_FALSE(LoadReplay(data.path / "none.rbr", out, why));
  EXPECT_NE(why.find("none.rbr: no such file"), std::string::npos) << why;
  EXPECT_FALSE(LoadReplay(data.path, out, why));  // a folder
  EXPECT_NE(why.find(data.path.string()), std::string::npos) << why;
  // Thirty bytes hold the whole 12-byte prelude, so the reader knows the full length and can say
  // how much of it is there.
  std::ofstream(data.path / "cut.rbr") << EncodeReplay(RecordBusy(60, 1.0f, 60)).substr(0, 30);
  EXPECT_FALSE(LoadReplay(data.path / "cut.rbr", out, why));
  EXPECT_NE(why.find("cut.rbr refused: truncated: 30 of"), std::string::npos) << why;
  // After three refusals out still has no seats, so a failed load hands the caller no half-read
  // seat list.
  EXPECT_TRUE(out.header.seats.empty());
}

// The size of a replay per minute of four human seats. Figures are printed; the bounds catch a
// store that keeps every tick instead of the changes. "Like the autopilot" matches what the
// lobby autopilot's stick does in a stage: a new stick byte in 55% of ticks, a jump of more than
// 8 about once a second (it lets go when close and turns to a new target).
TEST(ReplayTest, SizePerMinuteOfFourSeats) {
  constexpr uint32_t kMinute = 60 * 60;
  struct Pattern {
    const char* name;
    float turnDeg;
    int retargetEvery;
    size_t bound;
  };
  for (const Pattern& p : {Pattern{"a calm hand", 0.2f, 240, 12000}, Pattern{"like the autopilot", 0.6f, 45, 22000},
                           Pattern{"a stick never still", 2.0f, 20, 32000}}) {
    // Ten minutes are recorded and averaged, which evens out the chance in a single minute.
    const Replay r = RecordBusy(10 * kMinute, p.turnDeg, p.retargetEvery);
    const size_t perMinute = EncodeReplay(r).size() / 10;
    size_t inputs = 0, moves = 0, both = 0, big = 0;
    for (const auto& list : r.inputs)
      for (size_t i = 0; i < list.size(); ++i) {
        // The first input is measured against a centred stick. The bytes widen to int before
        // subtracting, so a swing from -127 to 127 counts as 254 and doesn't overflow.
        const int dx = list[i].stickX - (i ? list[i - 1].stickX : 0), dz = list[i].stickZ - (i ? list[i - 1].stickZ : 0);
        ++inputs;
        moves += dx || dz;
        both += dx && dz;
        big += std::abs(dx) > 8 || std::abs(dz) > 8;
      }
    std::printf("replay size, 4 seats, %s: %zu bytes a minute; per seat a second %.1f inputs, %.1f stick moves "
                "(%.1f of both axes, %.2f by more than 8)\n",
                p.name, perMinute, inputs / 2400.0, moves / 2400.0, both / 2400.0, big / 2400.0);
    // Four seats at 3600 ticks make 14400 seat ticks a minute, so the calm hand's bound of 12000
    // allows less than one byte for each, which a store of every tick could not meet.
    EXPECT_LT(perMinute, p.bound) << p.name;
  }
}

}  // namespace

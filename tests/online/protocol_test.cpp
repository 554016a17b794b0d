// Room codes and the messages: what is written reads back, and what a hostile or broken client
// could send (cut short, padded, out of range) does not read at all.
#include <gtest/gtest.h>

#include <set>

#include "online/protocol.h"
#include "online/room_code.h"

namespace {
using namespace Online;

// Multiplying by an odd constant is one-to-one modulo 2^64, so the 1000 numbers fed to FromNumber
// all differ and lie spread over the 64-bit range. The inputs are the same on each run, so the
// demand for 1000 distinct codes can't fail by chance.
TEST(RoomCode, CodesUseOnlyCharactersThatCannotBeMistakenAndParseAsTyped) {
  for (char c : std::string("0OoDQ1IiLl2Zz5Ss8BGUu")) EXPECT_EQ(RoomCode::kAlphabet.find(c), std::string::npos) << c;
  std::set<std::string> seen;
  for (uint64_t n = 0; n < 1000; ++n) {
    const std::string code = RoomCode::FromNumber(n * 0x9E3779B97F4A7C15ull);
    ASSERT_EQ(code.size(), 6u);
    std::string parsed;
    ASSERT_TRUE(RoomCode::Parse(code, parsed));
    EXPECT_EQ(parsed, code);
    seen.insert(code);
  }
  EXPECT_EQ(seen.size(), 1000u);
  std::string code;
  // Parse has to drop the surrounding spaces and raise the letters to capitals, giving the form
  // FromNumber writes.
  EXPECT_TRUE(RoomCode::Parse("  k3m7xy ", code));
  EXPECT_EQ(code, "K3M7XY");
  // Three of these are six bytes long, so a length check alone would let them by: one holds a 0,
  // which the alphabet leaves out, one is all dots and slashes, and one ends in a byte above 0x7f.
  for (const char* bad : {"", "K3M7X", "K3M7XYA", "K3M7X0", "K3M/XY", "../../", "K3M7X\xc3"})
    EXPECT_FALSE(RoomCode::Parse(bad, code)) << bad;
}

// Encodes one message of each type a decoder is listed for, then checks whole, shortened and
// lengthened forms, and last compares the fields of three of them.
TEST(Protocol, MessagesReadBackAndAnyCutOrPaddingIsRefused) {
  Commands cmds;
  cmds.seat = 2;
  cmds.newestTick = 1000;
  for (int i = 0; i < 4; ++i) {
    FighterCommand c;
    c.stickX = 0.5f;
    // The four commands differ, so a mixed-up order shows: z runs 0, -0.25, -0.5, -0.75, strike is
    // set for 1 and 3, and jump for 3 alone.
    c.stickZ = -0.25f * i;
    c.strike = i & 1;
    c.jump = i == 3;
    cmds.commands.push_back(WireCommand::From(c));
  }
  Welcome welcome{kProtocolVersion, 0x1122334455667788ull, "K3M7XY", 1};
  RoomState state;
  state.code = "K3M7XY";
  state.creatorSeat = 0;
  state.seats[0] = {true, true, 4};
  state.seats[3] = {true, false, 2};
  state.phase = RoomPhase::Results;
  state.stage = "ChallengeSingle1";
  state.matchesPlayed = 3;
  state.lastChampionSeat = 3;
  state.wins[3] = 2;
  const std::vector<std::vector<uint8_t>> messages = {
      Encode(Hello{kProtocolVersion, 42}), Encode(Join{3}), EncodeLeave(), Encode(cmds), Encode(Ack{77}),
      Encode(Ping{123456}), Encode(welcome), Encode(Joined{2, 5}), Encode(Refused{RefusalReason::RoomFull, "full"}),
      Encode(Pong{1, 2, 3}), Encode(state), Encode(Start{"ChallengeSingle2"}), Encode(Redirect{"ws://127.0.0.1:8019/r/K3M7XY"})};
  // Picks the decoder by the message's own type byte. The type is dereferenced unchecked, so the
  // message must not be empty.
  auto readsAsItsType = [](std::span<const uint8_t> m) {
    Hello h; Join j; Commands c; Ack a; Ping p; Welcome w; Joined jd; Refused r; Pong po; RoomState s;
    Start st; Redirect rd;
    switch (*Type(m)) {
      case MessageType::Hello: return Decode(m, h);
      case MessageType::Join: return Decode(m, j);
      case MessageType::Leave: return DecodeLeave(m);
      case MessageType::Commands: return Decode(m, c);
      case MessageType::Ack: return Decode(m, a);
      case MessageType::Ping: return Decode(m, p);
      case MessageType::Welcome: return Decode(m, w);
      case MessageType::Joined: return Decode(m, jd);
      case MessageType::Refused: return Decode(m, r);
      case MessageType::Pong: return Decode(m, po);
      case MessageType::RoomState: return Decode(m, s);
      case MessageType::Start: return Decode(m, st);
      case MessageType::Redirect: return Decode(m, rd);
      default: return false;
    }
  };
  for (const auto& m : messages) {
    EXPECT_TRUE(readsAsItsType(m)) << int(m[0]);
    // Cuts start at one byte, which keeps the type, so each prefix reaches the decoder of its own
    // type.
    for (size_t n = 1; n < m.size(); ++n) EXPECT_FALSE(readsAsItsType(std::span(m).first(n))) << int(m[0]) << " cut to " << n;
    auto padded = m;
    // A single zero byte too many must be refused, so a decoder has to account for the whole
    // length and not just read the fields it needs.
    padded.push_back(0);
    EXPECT_FALSE(readsAsItsType(padded)) << int(m[0]);
  }
  Commands back;
  ASSERT_TRUE(Decode(Encode(cmds), back));
  EXPECT_EQ(back.seat, 2);
  EXPECT_EQ(back.newestTick, 1000u);
  ASSERT_EQ(back.commands.size(), 4u);
  // The newest command stands last in the list, so index 3 belongs to tick 1000.
  const FighterCommand last = back.commands[3].ToCommand(1000);
  // An axis travels as a signed byte with 127 for full deflection, so rounding can be off by
  // 1/254, about 0.0039. For example, 0.5 is 63.5 steps, and 64/127 reads back as 0.5039.
  EXPECT_NEAR(last.stickX, 0.5f, 0.004f);
  EXPECT_NEAR(last.stickZ, -0.75f, 0.004f);
  EXPECT_TRUE(last.strike && last.jump && !last.skill);
  Welcome w;
  ASSERT_TRUE(Decode(Encode(welcome), w));
  EXPECT_EQ(w.token, welcome.token);
  EXPECT_EQ(w.code, "K3M7XY");
  RoomState s;
  ASSERT_TRUE(Decode(Encode(state), s));
  EXPECT_TRUE(s.seats[3].taken && !s.seats[3].connected);
  EXPECT_EQ(s.seats[0].kind, 4);
  EXPECT_EQ(s.phase, RoomPhase::Results);
  EXPECT_EQ(s.stage, "ChallengeSingle1");
  EXPECT_EQ(s.matchesPlayed, 3);
  EXPECT_EQ(s.lastChampionSeat, 3);
  EXPECT_EQ(s.wins[3], 2);
  // Only a WebSocket address may be where a client is sent.
  Redirect rd;
  EXPECT_FALSE(Decode(Encode(Redirect{"http://elsewhere/"}), rd));
}

// Refusal has two stages: Decode turns away a bad count or tick range, while a well-formed message
// with impossible values decodes and is caught by ValuesPossible.
TEST(Protocol, CommandCountsAndValuesOutsideWhatAStickGivesAreRefused) {
  // Lays out the bytes by hand: type, seat 0, the tick in four bytes with the lowest first, the
  // count, then x, z and buttons for each command.
  auto raw = [](uint32_t tick, std::vector<std::array<uint8_t, 3>> cmds) {
    std::vector<uint8_t> m = {static_cast<uint8_t>(MessageType::Commands), 0, static_cast<uint8_t>(tick),
                              static_cast<uint8_t>(tick >> 8), static_cast<uint8_t>(tick >> 16),
                              static_cast<uint8_t>(tick >> 24), static_cast<uint8_t>(cmds.size())};
    for (auto& c : cmds) m.insert(m.end(), c.begin(), c.end());
    return m;
  };
  Commands c;
  EXPECT_FALSE(Decode(raw(5, {}), c));                                           // none
  EXPECT_FALSE(Decode(raw(50, std::vector<std::array<uint8_t, 3>>(9)), c));       // over eight
  // Three commands ending at tick 1 would have to begin at tick -1.
  EXPECT_FALSE(Decode(raw(1, std::vector<std::array<uint8_t, 3>>(3)), c));        // before tick 0
  // The length limit must leave room for rounding: 90,90 is about 127.3 long, just over 127, yet a
  // real stick can give it.
  struct Case {
    int8_t x, z;
    uint8_t buttons;
    bool possible;
  } cases[] = {
      {127, 0, 7, true},     // full right, every button
      {90, 90, 0, true},     // a unit stick at 45 degrees, rounded
      {-127, -1, 0, true},
      {127, 127, 0, false},  // 1.41 long
      {-128, 0, 0, false},   // below the byte's range of a real axis
      {0, 0, 8, false},      // an unknown button
  };
  for (const Case& k : cases) {
    // Decoding must succeed for the impossible cases too, so that the next check tests the values
    // and not the message's form.
    ASSERT_TRUE(Decode(raw(10, {{static_cast<uint8_t>(k.x), static_cast<uint8_t>(k.z), k.buttons}}), c));
    EXPECT_EQ(c.ValuesPossible(), k.possible) << int(k.x) << "," << int(k.z) << " buttons " << int(k.buttons);
  }
}
}  // namespace

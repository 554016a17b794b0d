// A real server on 127.0.0.1 (any free port) with real WebSocket clients: rooms by code, seats
// kept for a rejoin, snapshots acknowledged and sent as deltas, and a table of what hostile
// clients send, each refused with its log line while the room goes on answering a good client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "online/protocol.h"
#include "online/room_code.h"
#include "online/room_server.h"
#include "online/rooms_fixture.h"
#include "online/snapshot.h"
#include "platform/debug.h"
#include "platform/net/net.h"

namespace {
using namespace Online;
using Clock = std::chrono::steady_clock;

// Until `done` or `seconds` pass; every wait here is bounded.
template <class F>
bool WaitFor(F done, double seconds = 3) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

bool LogHas(const std::string& text) {
  for (const std::string& l : net::Server::LogCopy())
    if (l.find(text) != std::string::npos) return true;
  return false;
}
bool LogSoon(const std::string& text) { return WaitFor([&] { return LogHas(text); }); }

class TestClient {
 public:
  bool Open(const std::string& url, const std::string& origin = "") {
    if (!client_->Open(url, origin)) return false;
    WaitFor([&] { return client_->GetState() != net::Client::State::Connecting; });
    return client_->GetState() == net::Client::State::Open;
  }
  void Send(const std::vector<uint8_t>& m) { client_->Send(m); }
  // The next message of type t; others that come first are kept for later waits.
  std::optional<net::Bytes> Wait(MessageType t, double seconds = 3) {
    std::optional<net::Bytes> found;
    WaitFor([&] {
      Pump();
      for (auto it = inbox_.begin(); it != inbox_.end(); ++it)
        if ((*it)[0] == static_cast<uint8_t>(t)) {
          found = std::move(*it);
          inbox_.erase(it);
          return true;
        }
      return false;
    }, seconds);
    return found;
  }
  bool Closed(double seconds = 3) {
    return WaitFor([&] { return client_->GetState() == net::Client::State::Closed; }, seconds);
  }
  std::vector<net::Bytes> TakeAll(MessageType t) {
    Pump();
    std::vector<net::Bytes> out;
    for (auto it = inbox_.begin(); it != inbox_.end();)
      if ((*it)[0] == static_cast<uint8_t>(t)) {
        out.push_back(std::move(*it));
        it = inbox_.erase(it);
      } else {
        ++it;
      }
    return out;
  }

  Welcome welcome;
  Joined joined;
  RoomState state;  // the newest the room sent

 private:
  void Pump() {
    net::Bytes m;
    while (client_->Receive(m))
      if (!m.empty()) inbox_.push_back(std::move(m));
  }
  std::unique_ptr<net::Client> client_ = net::Client::Create();
  std::vector<net::Bytes> inbox_;
};

// The match a room would run, reduced to what the room's side needs: it records what it is
// told, shows four fighters whose limbs turn as ticks pass, and ends after endAfterTicks (if
// set) with seat 2 the champion.
struct MatchLog {
  std::mutex mutex;
  std::vector<std::string> starts;  // "StageA 4,0,-1,-1": the stage and the seats' kinds
  std::vector<std::string> humans;  // "seat 2 human", "seat 2 AI"
  std::map<int, std::vector<uint32_t>> ticks;
  int endAfterTicks = 0;
};
class TurningMatch final : public RoomMatch {
 public:
  explicit TurningMatch(MatchLog* log) : log_(log), endAfter_(log->endAfterTicks) {}
  void SetHuman(int seat, bool human, uint8_t) override {
    std::lock_guard lock(log_->mutex);
    log_->humans.push_back("seat " + std::to_string(seat) + (human ? " human" : " AI"));
  }
  void Command(int seat, const FighterCommand& c) override {
    std::lock_guard lock(log_->mutex);
    log_->ticks[seat].push_back(c.tick);
  }
  void Tick() override { ++tick_; }
  void TakeSnapshot(Snapshot& s) override {
    for (int f = 0; f < 4; ++f) {
      FighterSnapshot fs;
      fs.id = static_cast<uint8_t>(f);
      fs.kind = static_cast<uint8_t>(f);
      const float a = tick_ * 0.01f + f;
      fs.trunk.position = {std::cos(a) * 5, 1, std::sin(a) * 5};
      fs.trunk.rotation = glm::angleAxis(a, Vector3(0, 1, 0));
      for (int j = 0; j < 9; ++j) fs.joints.push_back(glm::angleAxis(std::sin(a + j), Vector3(1, 0, 0)));
      s.fighters.push_back(fs);
    }
    if (tick_ - lastEvent_ >= 30) {  // an event every half second
      lastEvent_ = tick_;
      s.events.push_back({0, 1, 0, static_cast<uint16_t>(tick_), {}});
    }
  }
  StageBounds Bounds() const override { return {}; }
  bool TakeEnd(MatchEnd& end) override {
    if (endAfter_ == 0 || tick_ < endAfter_) return false;
    endAfter_ = 0;
    end.finished = true;
    end.championSeat = 1;
    return true;
  }

 private:
  MatchLog* log_;
  int tick_ = 0, lastEvent_ = 0;
  int endAfter_ = 0;
};

class RoomServerTest : public RoomsFixture {
 protected:
  void SetUp() override {
    RoomServerConfig cfg;
    cfg.seatKeepSeconds = 1;
    cfg.helloSeconds = 0.6;
    cfg.stages = {"StageA", "StageB"};
    cfg.makeMatch = [this](const std::string&, const MatchStart& start) {
      std::lock_guard lock(log.mutex);
      std::string s = start.stage + " ";
      for (int i = 0; i < kMaxSeats; ++i) s += std::to_string(start.kinds[i]) + (i < kMaxSeats - 1 ? "," : "");
      log.starts.push_back(s);
      return std::make_unique<TurningMatch>(&log);
    };
    net::ServerConfig net;
    net.workers = 2;
    net.maxMessageBytes = 1024;
    net.maxConnectionsPerAddress = 6;
    net.requestSeconds = 1;
    Serve(cfg, net);
  }

  // Opens, says hello (with a token to rejoin), and takes a seat unless asked not to.
  bool Enter(TestClient& c, const std::string& path, uint64_t token = 0, bool join = true, uint8_t kind = kAnyKind) {
    if (!c.Open(base + path)) return false;
    c.Send(Encode(Hello{kProtocolVersion, token}));
    auto w = c.Wait(MessageType::Welcome);
    if (!w || !Decode(*w, c.welcome)) return false;
    if (token != 0 && c.welcome.seat != kNoSeat) join = false;  // the seat came back by itself
    if (join) c.Send(Encode(Join{kind}));
    if (join || c.welcome.seat != kNoSeat) {
      auto j = c.Wait(MessageType::Joined);
      if (!j || !Decode(*j, c.joined)) return false;
    }
    return true;
  }
  RoomState LatestState(TestClient& c) {
    c.Send(Encode(Ping{0}));  // a state of any change made before comes before this answer
    c.Wait(MessageType::Pong);
    for (auto& m : c.TakeAll(MessageType::RoomState)) Decode(m, c.state);
    return c.state;
  }
  bool HumansSaid(const std::string& what) {
    return WaitFor([&] {
      std::lock_guard lock(log.mutex);
      return std::find(log.humans.begin(), log.humans.end(), what) != log.humans.end();
    });
  }
  // The creator starts a match; true once the room says it plays.
  bool StartMatch(TestClient& creator, const std::string& stage = "StageA") {
    creator.Send(Encode(Start{stage}));
    // Generous: the suite's heaviest tests start beside this one on a loaded machine.
    return WaitFor([&] { return LatestState(creator).phase == RoomPhase::Playing; }, 8);
  }

  MatchLog log;
};

TEST_F(RoomServerTest, RoomsAreMadeAndJoinedByCodeAndADroppedSeatWaitsForItsHuman) {
  TestClient a, b, c, d, e;
  ASSERT_TRUE(Enter(a, "/r/new", 0, true, 4));
  const std::string code = a.welcome.code;
  std::string parsed;
  EXPECT_TRUE(RoomCode::Parse(code, parsed));
  EXPECT_EQ(a.joined.seat, 0);
  EXPECT_EQ(a.joined.kind, 4);
  // The code as typed on a phone.
  std::string lower = code;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
  ASSERT_TRUE(Enter(b, "/r/" + lower));
  EXPECT_EQ(b.welcome.code, code);
  EXPECT_EQ(b.joined.seat, 1);
  ASSERT_TRUE(Enter(c, "/r/" + code));
  ASSERT_TRUE(Enter(d, "/r/" + code));
  EXPECT_EQ(d.joined.seat, 3);
  // A fifth human is told the room is full; it stays and watches.
  ASSERT_TRUE(e.Open(base + "/r/" + code));
  e.Send(Encode(Hello{}));
  ASSERT_TRUE(e.Wait(MessageType::Welcome));
  e.Send(Encode(Join{}));
  auto refused = e.Wait(MessageType::Refused);
  Refused r;
  ASSERT_TRUE(refused && Decode(*refused, r));
  EXPECT_EQ(r.reason, RefusalReason::RoomFull);
  RoomState s = LatestState(a);
  EXPECT_EQ(s.creatorSeat, 0);
  EXPECT_EQ(s.phase, RoomPhase::Waiting);
  for (const SeatInfo& seat : s.seats) EXPECT_TRUE(seat.taken && seat.connected);
  ASSERT_TRUE(StartMatch(a));

  // Seat 2's human drops: the AI plays it at once, and the seat waits.
  const uint64_t bToken = b.welcome.token;
  b = TestClient();
  EXPECT_TRUE(HumansSaid("seat 1 AI"));
  ASSERT_TRUE(WaitFor([&] {
    s = LatestState(a);
    return s.seats[1].taken && !s.seats[1].connected;
  }));
  // The same human comes back with the token and has the seat again, not a new one.
  TestClient b2;
  ASSERT_TRUE(Enter(b2, "/r/" + code, bToken));
  EXPECT_EQ(b2.welcome.seat, 1);
  EXPECT_EQ(b2.joined.seat, 1);
  {
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(std::count(log.humans.begin(), log.humans.end(), "seat 1 human"), 2);
  }

  // Seat 4's human stays away past the keeping time: the seat is given up, the token is spent.
  const uint64_t dToken = d.welcome.token;
  d = TestClient();
  EXPECT_TRUE(LogSoon("room " + code + ": seat 4 given up after 1 s"));
  TestClient d2;
  ASSERT_TRUE(Enter(d2, "/r/" + code, dToken, false));
  EXPECT_EQ(d2.welcome.seat, kNoSeat);
  EXPECT_TRUE(LogSoon("brought an unknown seat token"));

  // No room behind a code: the upgrade itself is refused.
  TestClient x;
  const std::string missing = code == "333333" ? "444444" : "333333";
  EXPECT_FALSE(x.Open(base + "/r/" + missing));
  EXPECT_TRUE(LogSoon("no room " + missing));
}

// Matches one after another: kinds change between them, a human who comes during one has a seat
// and a fighter from the next, and the room keeps each match's result.
TEST_F(RoomServerTest, ARoomPlaysMatchAfterMatchWithTheSeatsHeldAtEachStart) {
  log.endAfterTicks = 120;
  TestClient a, b, c;
  ASSERT_TRUE(Enter(a, "/r/new", 0, true, 1));
  const std::string code = a.welcome.code;
  ASSERT_TRUE(Enter(b, "/r/" + code, 0, true, 0));
  a.Send(Encode(Join{4}));
  auto again = a.Wait(MessageType::Joined);
  ASSERT_TRUE(again && Decode(*again, a.joined));
  EXPECT_EQ(a.joined.kind, 4);
  EXPECT_TRUE(WaitFor([&] { return LatestState(b).seats[0].kind == 4; }));
  ASSERT_TRUE(StartMatch(a));

  // While it plays: no other start, kinds stay, and a newcomer's seat is not in this match.
  Refused r;
  a.Send(Encode(Start{"StageB"}));
  auto refused = a.Wait(MessageType::Refused);
  ASSERT_TRUE(refused && Decode(*refused, r));
  EXPECT_EQ(r.text, "a start while match 1 plays");
  a.Send(Encode(Join{2}));
  refused = a.Wait(MessageType::Refused);
  ASSERT_TRUE(refused && Decode(*refused, r));
  EXPECT_EQ(r.reason, RefusalReason::AlreadySeated);
  ASSERT_TRUE(Enter(c, "/r/" + code, 0, true, 3));
  EXPECT_EQ(c.joined.seat, 2);
  Commands m;
  m.seat = c.joined.seat;
  m.newestTick = 1;
  m.commands = {WireCommand{10, 0, 0}};
  c.Send(Encode(m));
  RoomState s = LatestState(c);
  EXPECT_TRUE(s.seats[2].taken);
  EXPECT_EQ(s.phase, RoomPhase::Playing);
  {
    std::lock_guard lock(log.mutex);
    EXPECT_TRUE(log.ticks[2].empty());
    EXPECT_EQ(std::count(log.humans.begin(), log.humans.end(), "seat 2 human"), 0);
  }

  // It ends: everyone has the result, and the creator starts the next with all three.
  ASSERT_TRUE(WaitFor([&] { return (s = LatestState(c)).phase == RoomPhase::Results; }, 5));
  EXPECT_EQ(s.matchesPlayed, 1);
  EXPECT_EQ(s.lastChampionSeat, 1);
  EXPECT_EQ(s.wins[1], 1);
  EXPECT_EQ(s.stage, "StageA");
  c.Send(Encode(Join{5}));
  ASSERT_TRUE(c.Wait(MessageType::Joined));
  ASSERT_TRUE(StartMatch(a, "StageB"));
  EXPECT_TRUE(HumansSaid("seat 2 human"));
  {
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.starts, (std::vector<std::string>{"StageA 4,0,-1,-1", "StageB 4,0,5,-1"}));
  }

  // The creator goes for good: the next human seated starts the matches.
  ASSERT_TRUE(WaitFor([&] { return LatestState(b).phase == RoomPhase::Results; }, 5));
  a = TestClient();
  ASSERT_TRUE(WaitFor([&] { return LatestState(b).creatorSeat == 1; }, 5));
  EXPECT_TRUE(StartMatch(b, "StageB"));
}

TEST_F(RoomServerTest, SnapshotsComeAsDeltasOfTheAcknowledgedOneAndCommandsArriveOnce) {
  TestClient a;
  ASSERT_TRUE(Enter(a, "/r/new"));
  ASSERT_TRUE(StartMatch(a));
  // Without an acknowledgement every snapshot is whole.
  auto first = a.Wait(MessageType::Snapshot);
  ASSERT_TRUE(first);
  uint32_t baseId = 99;
  ASSERT_TRUE(SnapshotCodec::BaseId(SnapshotBytes(*first), baseId));
  EXPECT_EQ(baseId, 0u);
  QuantisedSnapshot acked;
  ASSERT_TRUE(SnapshotCodec::Decode(SnapshotBytes(*first), nullptr, acked));
  ASSERT_EQ(acked.fighters.size(), 4u);
  a.Send(Encode(Ack{acked.id}));

  // Commands go up in overlapping windows of four, as a client repeats its last ones.
  uint32_t newest = 0;
  std::map<uint32_t, QuantisedSnapshot> seen = {{acked.id, acked}};
  std::vector<uint32_t> eventSeqs;
  size_t deltas = 0, wholeBytes = first->size(), deltaBytes = 0;
  for (int round = 0; round < 40; ++round) {
    Commands m;
    m.seat = a.joined.seat;
    newest = 3 + 2 * static_cast<uint32_t>(round);
    m.newestTick = newest;
    for (int i = 0; i < 4; ++i) m.commands.push_back(WireCommand{static_cast<int8_t>(i), 0, 0});
    a.Send(Encode(m));
    auto snap = a.Wait(MessageType::Snapshot);
    ASSERT_TRUE(snap);
    const auto bytes = SnapshotBytes(*snap);
    ASSERT_TRUE(SnapshotCodec::BaseId(bytes, baseId));
    QuantisedSnapshot q;
    const QuantisedSnapshot* b = nullptr;
    if (baseId != 0) {
      ASSERT_TRUE(seen.count(baseId)) << baseId;
      b = &seen[baseId];
      ++deltas;
      deltaBytes += snap->size();
    }
    ASSERT_TRUE(SnapshotCodec::Decode(bytes, b, q));
    for (const QuantisedEvent& e : q.events)
      if (eventSeqs.empty() || e.seq > eventSeqs.back()) eventSeqs.push_back(e.seq);
    seen[q.id] = q;
    a.Send(Encode(Ack{q.id}));
  }
  EXPECT_GT(deltas, 30u);
  EXPECT_LT(deltaBytes / deltas, wholeBytes);
  // Events are numbered without gaps, each seen until acknowledged.
  ASSERT_GE(eventSeqs.size(), 2u);
  for (size_t i = 1; i < eventSeqs.size(); ++i) EXPECT_EQ(eventSeqs[i], eventSeqs[i - 1] + 1);
  // Every tick reached the match once, in order, despite the repeats.
  a.Send(Encode(Ping{7}));
  auto pong = a.Wait(MessageType::Pong);
  Pong p;
  ASSERT_TRUE(pong && Decode(*pong, p));
  EXPECT_EQ(p.clientMillis, 7u);
  EXPECT_EQ(p.commandTick, newest);
  std::lock_guard lock(log.mutex);
  const auto& got = log.ticks[a.joined.seat];
  ASSERT_EQ(got.size(), static_cast<size_t>(newest + 1));  // ticks 0 .. newest
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i);
}

// A raw TCP connection, for what a WebSocket client cannot do wrong by itself.
int RawConnect(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(RoomServerTest, HostileClientsAreRefusedEachWithALogLineAndTheRoomPlaysOn) {
  TestClient good;
  ASSERT_TRUE(Enter(good, "/r/new"));
  ASSERT_TRUE(StartMatch(good));
  const std::string room = base + "/r/" + good.welcome.code;
  uint32_t goodTick = 0;
  // The good client's commands still arrive and its pings are answered at once.
  auto roomPlaysOn = [&] {
    Commands m;
    m.seat = good.joined.seat;
    m.newestTick = ++goodTick;
    m.commands.push_back(WireCommand{10, 10, 1});
    good.Send(Encode(m));
    good.Send(Encode(Ping{goodTick}));
    Pong p;
    for (auto pong = good.Wait(MessageType::Pong, 2); pong; pong = good.Wait(MessageType::Pong, 2))
      if (Decode(*pong, p) && p.clientMillis == goodTick) return p.commandTick == goodTick;
    return false;
  };
  auto seated = [&](TestClient& h) { return Enter(h, "/r/" + good.welcome.code); };
  auto commands = [](uint8_t seat, uint32_t tick, WireCommand c) {
    Commands m;
    m.seat = seat;
    m.newestTick = tick;
    m.commands.push_back(c);
    return Encode(m);
  };

  // Bytes written on a raw connection, held open until the server has said what it made of them.
  auto raw = [&](std::string bytes, std::string logged) {
    return [this, bytes, logged](TestClient&) {
      const int fd = RawConnect(rooms->Port());
      ASSERT_GE(fd, 0);
      (void)!::write(fd, bytes.data(), bytes.size());
      LogSoon(logged);
      ::close(fd);
    };
  };
  struct Case {
    const char* name;
    std::function<void(TestClient&)> act;
    const char* logged;
    bool closes;
  };
  const std::vector<Case> cases = {
      {"oversized", [&](TestClient& h) { ASSERT_TRUE(h.Open(room)); h.Send(std::vector<uint8_t>(5000, 1)); },
       "refused a message over 1024 bytes", true},
      {"empty", [&](TestClient& h) { ASSERT_TRUE(seated(h)); h.Send({}); }, "): empty", false},
      {"unknown type", [&](TestClient& h) { ASSERT_TRUE(seated(h)); h.Send({0x42, 1, 2}); }, ": type 66", false},
      {"cut short", [&](TestClient& h) {
         ASSERT_TRUE(seated(h));
         auto m = commands(h.joined.seat, 5, {});
         m.pop_back();
         h.Send(m);
       }, "): commands", false},
      {"before hello", [&](TestClient& h) { ASSERT_TRUE(h.Open(room)); h.Send(Encode(Join{})); }, "hello first", false},
      {"old version", [&](TestClient& h) { ASSERT_TRUE(h.Open(room)); h.Send(Encode(Hello{99, 0})); },
       "version 99, this server speaks", true},
      {"wrong seat", [&](TestClient& h) { ASSERT_TRUE(seated(h)); h.Send(commands(good.joined.seat, 900, {})); },
       "a message its seat may not send", false},
      {"long stick", [&](TestClient& h) { ASSERT_TRUE(seated(h)); h.Send(commands(h.joined.seat, 3, {127, 127, 0})); },
       "a stick longer than 1", false},
      {"unknown kind", [&](TestClient& h) {
         ASSERT_TRUE(h.Open(room));
         h.Send(Encode(Hello{}));
         h.Send(Encode(Join{9}));
       }, "): kind 9", false},
      {"ack from the future", [&](TestClient& h) { ASSERT_TRUE(seated(h)); h.Send(Encode(Ack{1000000})); },
       "not sent yet", false},
      {"start by a guest", [&](TestClient& h) { ASSERT_TRUE(seated(h)); h.Send(Encode(Start{"StageB"})); },
       "a start from seat 2: only the room's creator starts matches", false},
      {"start on no stage", [&](TestClient&) { good.Send(Encode(Start{"Sandbox\nBrawl"})); },
       "a start on \"Sandbox?Brawl\", not an online stage", false},
      {"command flood", [&](TestClient& h) {
         ASSERT_TRUE(seated(h));
         for (uint32_t t = 1; t <= 120; ++t) h.Send(commands(h.joined.seat, t, {}));
       }, "more commands than ticks", false},
      {"message flood", [&](TestClient& h) {
         ASSERT_TRUE(seated(h));
         for (uint32_t t = 0; t < 400; ++t) h.Send(Encode(Ping{t}));
       }, "over 150 messages a second", false},
      {"many bad messages", [&](TestClient& h) {
         ASSERT_TRUE(seated(h));
         for (int i = 0; i < 25; ++i) h.Send({0x42});
       }, "after 21 bad messages", true},
      {"foreign origin", [&](TestClient& h) { EXPECT_FALSE(h.Open(room, "http://evil.example")); },
       "origin \"http://evil.example\" is not on the list", false},
      {"no such room", [&](TestClient& h) { EXPECT_FALSE(h.Open(base + "/r/../../etc")); }, "not a room's address", false},
      {"silent", [&](TestClient& h) { ASSERT_TRUE(h.Open(room)); }, "no hello in 0.6 s", true},
      {"half a request", raw("GET / HTTP/1.1\r\nHost: x\r\n", "that sent no whole request in time"),
       "that sent no whole request in time", false},
      {"not HTTP", raw("\x16\x03\x01garbage\r\n\r\n", "refused a bad request from 127.0.0.1"),
       "refused a bad request from 127.0.0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestClient hostile;
    c.act(hostile);
    EXPECT_TRUE(LogSoon(c.logged)) << c.logged;
    if (c.closes) {
      EXPECT_TRUE(hostile.Closed());
    }
    EXPECT_TRUE(roomPlaysOn());
    hostile.Send(EncodeLeave());  // gives a taken seat back for the next case
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // Every hostile connection has ended and given its seat up, the flooders' (whose reading the
  // server paused) too.
  EXPECT_TRUE(WaitFor([&] {
    const RoomState st = LatestState(good);
    return st.seats[0].taken && !st.seats[1].taken && !st.seats[2].taken && !st.seats[3].taken;
  }));

  // Connections past the share of one address are turned away; the ones there go on.
  std::vector<std::unique_ptr<TestClient>> crowd;
  bool refused = false;
  for (int i = 0; i < 8 && !refused; ++i) {
    crowd.push_back(std::make_unique<TestClient>());
    refused = !crowd.back()->Open(room);
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(LogSoon("over 6 from one address"));
  EXPECT_TRUE(roomPlaysOn());
  crowd.clear();
  EXPECT_TRUE(WaitFor([&] { return TestClient().Open(room); }));
}
}  // namespace

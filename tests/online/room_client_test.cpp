// RoomClient against a real RoomServer on 127.0.0.1: a seat taken and its commands applied,
// snapshots read as deltas and each event once, a ping; a dropped connection comes back to the
// same seat through its token; a redirect is followed and a redirect loop given up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "online/room_client.h"
#include "online/room_server.h"
#include "online/rooms_fixture.h"
#include "platform/debug.h"
#include "platform/net/net.h"

namespace {
using namespace Online;
using Clock = std::chrono::steady_clock;

// A match of two fighters walking along x; every 20th tick an event.
struct WalkingMatch final : RoomMatch {
  std::mutex* mutex;
  std::vector<uint32_t>* commandTicks;
  int tick = 0, lastEventAt = -1;
  WalkingMatch(std::mutex* m, std::vector<uint32_t>* t) : mutex(m), commandTicks(t) {}
  void SetHuman(int, bool, uint8_t) override {}
  void Command(int, const FighterCommand& c) override {
    std::lock_guard lock(*mutex);
    commandTicks->push_back(c.tick);
  }
  void Tick() override { ++tick; }
  void TakeSnapshot(Snapshot& s) override {
    for (uint8_t f = 0; f < 2; ++f) {
      FighterSnapshot fs;
      fs.id = f;
      fs.seat = f == 0 ? 0 : kNoSeat;
      fs.trunk.position = {tick * 0.01f, 1, f * 2.0f};
      fs.joints.assign(6, Quaternion(1, 0, 0, 0));
      s.fighters.push_back(fs);
    }
    if (tick / 20 != lastEventAt) {  // snapshots are taken every other room tick, at either parity
      lastEventAt = tick / 20;
      s.events.push_back({0, 1, 0xff, static_cast<uint16_t>(tick), {}});
    }
  }
  StageBounds Bounds() const override { return {}; }
};

// Runs the client's frames at about 60 a second until `done`, for at most `seconds`.
template <class F>
bool Pump(RoomClient& c, Clock::time_point t0, F done, double seconds = 4) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    c.Update(std::chrono::duration<double>(Clock::now() - t0).count());
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  return done();
}

class RoomClientTest : public RoomsFixture {
 protected:
  void SetUp() override {
    RoomServerConfig cfg;
    cfg.stages = {"StageA"};
    cfg.autoStartStage = "StageA";  // the first seated client's room plays at once
    cfg.makeMatch = [this](const std::string&, const MatchStart&) { return std::make_unique<WalkingMatch>(&mutex, &ticks); };
    net::ServerConfig net;
    net.workers = 1;
    Serve(cfg, net);
  }
  // The client's connections, so a test can cut the current one as a network would.
  RoomClient::ClientFactory Tracked() {
    return [this] {
      auto c = net::Client::Create();
      current = c.get();
      return c;
    };
  }
  std::mutex mutex;
  std::vector<uint32_t> ticks;
  net::Client* current = nullptr;
  const Clock::time_point t0 = Clock::now();
};

TEST_F(RoomClientTest, TakesASeatReadsDeltasAndEventsOnceSendsCommandsAndPings) {
  RoomClient c;
  ASSERT_TRUE(c.Open(base + "/r/new", 3));
  ASSERT_TRUE(Pump(c, t0, [&] { return c.Seat() >= 0 && c.IsCreator(); }));
  EXPECT_EQ(c.Seat(), 0);
  EXPECT_EQ(c.Kind(), 3);
  EXPECT_EQ(c.Code().size(), 6u);
  std::vector<RoomClient::Arrival> got;
  std::vector<MatchEvent> events;
  uint32_t sent = 0;
  ASSERT_TRUE(Pump(c, t0, [&] {
    FighterCommand cmd;
    cmd.stickX = 1;
    c.SendCommand(cmd);
    ++sent;
    for (auto& a : c.TakeSnapshots()) got.push_back(std::move(a));
    for (auto& e : c.TakeEvents()) events.push_back(e);
    return got.size() >= 40 && c.PingMs() >= 0;
  }));
  // Read against acknowledged ones (the room sends deltas once acked): the poses are the match's.
  for (size_t i = 1; i < got.size(); ++i) {
    ASSERT_EQ(got[i].snapshot.fighters.size(), 2u);
    EXPECT_GT(got[i].snapshot.tick, got[i - 1].snapshot.tick);
    // The room's tick counts from its opening, the match's from its start: they walk together.
    EXPECT_NEAR(got[i].snapshot.fighters[0].trunk.position.x - got[i - 1].snapshot.fighters[0].trunk.position.x,
                (got[i].snapshot.tick - got[i - 1].snapshot.tick) * 0.01f, 0.01f);
  }
  for (size_t i = 1; i < events.size(); ++i) EXPECT_GT(events[i].seq, events[i - 1].seq);
  EXPECT_GE(events.size(), 2u);
  EXPECT_LT(c.PingMs(), 1000);
  std::lock_guard lock(mutex);
  ASSERT_FALSE(ticks.empty());
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], ticks[i - 1] + 1);  // each tick once, in order
}

TEST_F(RoomClientTest, ADroppedConnectionComesBackToTheSameSeat) {
  RoomClient first;
  ASSERT_TRUE(first.Open(base + "/r/new"));
  ASSERT_TRUE(Pump(first, t0, [&] { return first.Seat() >= 0; }));
  RoomClient c(Tracked());
  ASSERT_TRUE(c.Open(base + "/r/" + first.Code()));
  ASSERT_TRUE(Pump(c, t0, [&] { return c.Seat() >= 0 && c.SnapshotsRead() > 3; }));
  const int seat = c.Seat();
  EXPECT_EQ(seat, 1);
  current->Close();  // the network goes away under the client
  ASSERT_TRUE(Pump(c, t0, [&] { return c.Disconnected(); }));
  EXPECT_GE(c.ReconnectAttempt(), 1);
  const long long before = c.SnapshotsRead();
  ASSERT_TRUE(Pump(c, t0, [&] { return c.link() == RoomClient::Link::Open && c.SnapshotsRead() > before + 3; }));
  EXPECT_EQ(c.Seat(), seat);
  EXPECT_EQ(c.ReconnectAttempt(), 0);
  c.Leave();
  EXPECT_EQ(c.link(), RoomClient::Link::Left);
}

// A server that only says where the room is: to `target`, or to itself.
struct Redirector final : net::Handler {
  std::string target;
  int Route(const net::Upgrade&) override { return 0; }
  void OnOpen(const net::PeerPtr&) override {}
  void OnMessage(const net::PeerPtr& peer, std::span<const uint8_t> m) override {
    if (Type(m) == MessageType::Hello) peer->Send(Encode(Redirect{target}));
  }
  void OnClose(const net::PeerPtr&) override {}
};

TEST_F(RoomClientTest, FollowsARedirectAndGivesUpALoop) {
  Redirector handler;
  net::Server elsewhere;
  net::ServerConfig cfg;
  cfg.port = 0;
  cfg.workers = 1;
  std::string error;
  ASSERT_TRUE(elsewhere.Start(cfg, handler, error)) << error;
  const std::string here = "ws://127.0.0.1:" + std::to_string(elsewhere.Port()) + "/r/new";
  handler.target = base + "/r/new";
  {
    RoomClient c;
    ASSERT_TRUE(c.Open(here));
    ASSERT_TRUE(Pump(c, t0, [&] { return c.Seat() >= 0; }));
    EXPECT_EQ(c.Url(), base + "/r/new");
  }
  elsewhere.Post(0, [&] { handler.target = here; });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  RoomClient loop;
  ASSERT_TRUE(loop.Open(here));
  EXPECT_TRUE(Pump(loop, t0, [&] { return loop.link() == RoomClient::Link::Failed; }));
  elsewhere.Stop();
}

}  // namespace

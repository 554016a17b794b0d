// ragbrawl --join HOST:PORT/CODE: a seat in a server's room. Headless, with --autopilot, it
// steers its seat's fighter from what the snapshots show (towards the nearest living opponent,
// striking when close); as the room's creator with --start it starts the room's matches. Its
// report tells the matches as the room's events told them: the scenes loaded, each match's
// events, deaths and champion (fighters by the match's ids), and its own fighter in each.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/interrupt.h"
#include "app/link_stats.h"
#include "app/match_story.h"
#include "app/report.h"
#include "content/stage_catalogue.h"
#include "match/game_network.h"
#include "online/match_pipe.h"
#include "online/protocol.h"
#include "online/room_client.h"
#include "online/snapshot.h"
#include "platform/debug.h"
#include "platform/net/net.h"
#include "platform/scene.h"

namespace {
using namespace Online;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Received {
  std::deque<QuantisedSnapshot> kept;  // what acks may name as a delta's base
  Snapshot latest;
  bool any = false;
  uint32_t lastEvent = 0;
  long long snapshots = 0, bytes = 0;
};

bool ReadSnapshot(std::span<const uint8_t> bytes, Received& r, QuantisedSnapshot& q) {
  uint32_t baseId = 0;
  if (!SnapshotCodec::BaseId(bytes, baseId)) return false;
  const QuantisedSnapshot* base = nullptr;
  if (baseId) {
    for (const QuantisedSnapshot& k : r.kept)
      if (k.id == baseId) base = &k;
    if (!base) return false;  // its base is gone: the next one against a newer ack will do
  }
  return SnapshotCodec::Decode(bytes, base, q);
}

}  // namespace

int RunJoin(const AppOptions& o) {
  std::string url;
  net::Url parts;
  if (!RoomUrl(o.join, url) || !net::ParseUrl(url, parts)) {
    std::fprintf(stderr, "ragbrawl: --join %s: a room's address such as 127.0.0.1:8018/ABC123 (or /new)\n",
                 o.join.c_str());
    return 2;
  }
  GameNetwork::SetRunRole({true, false, net::HostPort(parts.host, parts.port)});
  if (!o.headless) return RunWindowed(o);  // the window draws the room's match
  // Connects and says hello; a room that lives on another process redirects (a few times at most).
  const auto joinStart = Clock::now();
  auto connect = [](const std::string& to) {
    auto c = net::Client::Create();
    if (c->Open(to)) {
      const auto opened = Clock::now();
      while (c->GetState() == net::Client::State::Connecting && Since(opened) < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (c->GetState() == net::Client::State::Open) c->Send(Encode(Hello{}));
    // Open, or already closed by the server after its answer (a redirect), still to be read.
    const auto state = c->GetState();
    using State = net::Client::State;
    if (state == State::Open || (state == State::Closed && c->Error().starts_with("closed by the server"))) return c;
    std::fprintf(stderr, "ragbrawl: --join %s: not connected: %s\n", to.c_str(), c->Error().c_str());
    return std::unique_ptr<net::Client>();
  };
  auto client = connect(url);
  if (!client) return 1;
  std::string redirect;
  int redirects = 0;
  double joinSeconds = -1;
  const std::vector<std::string> names = SceneManager::Names();
  Received got;
  MatchStory story;
  std::string code;
  int seat = -1, kind = -1;
  bool joinSent = false;
  RoomState state;
  bool stateKnown = false, startPending = false;
  int startsSent = 0;
  nlohmann::json startsAt = nlohmann::json::array();  // seconds since the client began
  std::deque<WireCommand> recent;
  uint32_t tick = 0;
  std::string ended;
  CatchInterrupts();
  const auto start = Clock::now();
  double overAt = -1, nextCommand = 0, nextPing = 0, nextAck = 0;
  uint32_t newest = 0;  // the newest snapshot read, not yet acknowledged
  LinkStats link;
  std::deque<std::pair<uint32_t, double>> pings;  // in flight: the ping's millis, sent at
  net::Bytes msg;
  while (!InterruptSignal()) {
    const double now = Since(start);
    if (now >= o.seconds) break;
    if (overAt >= 0 && now - overAt > 0.5) break;  // the match is over; its last events are in
    // Read before the messages: whatever came before the close is still read below.
    const bool closed = client->GetState() == net::Client::State::Closed;
    while (client->Receive(msg)) {
      const auto type = Type(msg);
      if (!type) continue;
      switch (*type) {
        case MessageType::Welcome: {
          Welcome w;
          if (Decode(msg, w)) {
            code = w.code;
            if (joinSeconds < 0) joinSeconds = Since(joinStart);
            Debug::Log("join: room " + code);
            std::printf("ragbrawl: in room %s\n", code.c_str());  // a test or a friend reads the code here
            std::fflush(stdout);
            if (!joinSent)
              client->Send(Encode(Join{o.kind < 0 ? kAnyKind : static_cast<uint8_t>(o.kind)})), joinSent = true;
          }
          break;
        }
        case MessageType::Joined: {
          Joined j;
          if (Decode(msg, j)) seat = j.seat, kind = j.kind, Debug::Log("join: seat " + std::to_string(seat + 1));
          break;
        }
        case MessageType::Refused: {
          Refused r;
          if (!Decode(msg, r)) break;
          Debug::Log("join: the room refused: " + r.text);
          if (startPending && (r.reason == RefusalReason::NotYourSeat || r.reason == RefusalReason::BadValue))
            ended = "the room did not start the match: " + r.text;
          break;
        }
        case MessageType::RoomState: {
          if (!Decode(msg, state)) break;
          stateKnown = true;
          if (state.phase == RoomPhase::Playing) startPending = false;
          break;
        }
        case MessageType::Redirect: {
          Redirect r;
          if (Decode(msg, r)) redirect = r.url;
          break;
        }
        case MessageType::Snapshot: {
          const auto bytes = SnapshotBytes(msg);
          QuantisedSnapshot q;
          got.bytes += static_cast<long long>(msg.size());
          if (!ReadSnapshot(bytes, got, q)) break;
          ++got.snapshots;
          got.latest = SnapshotCodec::Dequantise(q, StageBounds{});
          link.SnapshotReceived(got.latest, Since(start));
          for (const MatchEvent& e : got.latest.events)
            if (e.seq > got.lastEvent) {
              got.lastEvent = e.seq;
              story.Hear(e, names, now);
            }
          if (story.inMatch && seat >= 0)
            for (const FighterSnapshot& f : got.latest.fighters)
              if (f.seat == seat) story.matches.back().fighter = f.id, story.matches.back().fighterKind = f.kind;
          newest = q.id;
          got.kept.push_back(std::move(q));
          while (got.kept.size() > 40) got.kept.pop_front();
          got.any = true;
          break;
        }
        case MessageType::Pong: {
          Pong p;
          if (!Decode(msg, p)) break;
          while (!pings.empty() && pings.front().first != p.clientMillis) pings.pop_front();
          if (!pings.empty()) link.PongReceived(Since(start) - pings.front().second), pings.pop_front();
          break;
        }
        default: break;
      }
    }
    if (!redirect.empty()) {
      if (++redirects > 3) {
        ended = "redirected more than 3 times";
        break;
      }
      Debug::Log("join: the room is at " + redirect);
      client->Close();
      client = connect(redirect);
      redirect.clear();
      if (!client) return 1;
      newest = 0;
      continue;
    }
    if (closed && ended.empty())
      ended = "the room closed the connection" + (client->Error().empty() ? "" : ": " + client->Error());
    if (!ended.empty()) break;
    if (newest && now >= nextAck) {  // messages are read every ms, but the room takes 150 a second
      client->Send(Encode(Ack{newest}));
      newest = 0;
      nextAck = now + 1.0 / 60;
    }
    if (now >= nextPing) {  // four a second
      if (pings.size() > 20) pings.pop_front();
      pings.emplace_back(static_cast<uint32_t>(now * 1e3), now);
      client->Send(Encode(Ping{pings.back().first}));
      nextPing = now + 0.25;
    }
    if (story.Over() >= o.matches && overAt < 0) overAt = now;
    // The creator starts the next match once the room is between matches.
    if (!o.start.empty() && stateKnown && seat >= 0 && state.creatorSeat == seat &&
        state.phase != RoomPhase::Playing && !startPending && startsSent < o.matches) {
      client->Send(Encode(Start{o.start}));
      Debug::Log("join: starting match " + std::to_string(++startsSent) + " on " + o.start);
      startsAt.push_back(now);
      startPending = true;
    }
    if (seat >= 0 && now >= nextCommand) {  // a command every 1/60 s; messages are read every ms
      nextCommand = std::max(nextCommand + 1.0 / 60, now - 0.05);
      const FighterCommand c = o.autopilot && got.any ? SteerFromSnapshot(got.latest, seat, tick) : FighterCommand{};
      recent.push_back(WireCommand::From(c));
      while (recent.size() > 4) recent.pop_front();
      Commands m;
      m.seat = static_cast<uint8_t>(seat);
      m.newestTick = tick;
      m.commands.assign(recent.begin(), recent.end());
      client->Send(Encode(m));
      link.CommandSent(tick, Since(start));
      ++tick;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(code.empty() ? 0 : 1));  // until the welcome, look often
  }
  const double seconds = Since(start);
  if (!ended.empty()) Debug::Log("join: " + ended);
  if (client->GetState() == net::Client::State::Open) {
    client->Send(EncodeLeave());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  client->Close();
  ReleaseInterrupts();
  nlohmann::json j;
  j["room"] = code;
  j["seat"] = seat;
  j["kind"] = kind;
  story.Into(j);
  j["matchesPlayed"] = state.matchesPlayed;
  j["wins"] = std::vector<int>(state.wins, state.wins + kMaxSeats);
  j["startsAt"] = startsAt;
  j["snapshots"] = got.snapshots;
  j["snapshotBytes"] = got.bytes;
  j["seconds"] = seconds;
  j["joinSeconds"] = joinSeconds;  // from the first connect to the room's welcome
  j["redirects"] = redirects;
  j["snapshotBytesPerSecond"] = seconds > 0 ? static_cast<double>(got.bytes) / seconds : 0.0;
  link.Write(j["link"]);
  j["log"] = Debug::Lines();
  if (!o.report.empty() && !WriteReport(o.report, j.dump(2) + "\n")) return 1;
  const bool done = story.Over() >= o.matches;
  return done || ended.empty() ? 0 : 1;
}

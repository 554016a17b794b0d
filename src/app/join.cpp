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
#include "app/report.h"
#include "content/stage_catalogue.h"
#include "match/game_network.h"
#include "online/match_pipe.h"
#include "online/protocol.h"
#include "online/snapshot.h"
#include "platform/debug.h"
#include "platform/net/net.h"
#include "platform/scene.h"

namespace {
using namespace Online;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// "HOST:PORT/CODE" (or a ws:// or wss:// address with /r/CODE) as the room's address.
bool RoomUrl(const std::string& target, std::string& url, net::Url& parts) {
  if (target.starts_with("ws://") || target.starts_with("wss://")) {
    url = target;
  } else {
    const size_t slash = target.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= target.size()) return false;
    url = "ws://" + target.substr(0, slash) + "/r/" + target.substr(slash + 1);
  }
  return net::ParseUrl(url, parts);
}

struct Received {
  std::deque<QuantisedSnapshot> kept;  // what acks may name as a delta's base
  Snapshot latest;
  bool any = false;
  uint32_t lastEvent = 0;
  long long snapshots = 0, bytes = 0;
};

struct MatchRecord {
  std::string stage;
  nlohmann::json events = nlohmann::json::array(), deaths = nlohmann::json::array();
  nlohmann::json champion = nullptr, lastWinner = nullptr;
  nlohmann::json fighter = nullptr, fighterKind = nullptr;  // this seat's fighter, if it had one
  bool over = false;
  double heardAt = 0, overAt = 0;  // seconds since the client began: the match's first event, its end
  // Who wore the crown; a match that ended without one (it went on to the next stage) was won by
  // the winner of its last level.
  nlohmann::json Champion() const { return champion.is_null() ? lastWinner : champion; }
  nlohmann::json Json() const {
    return {{"stage", stage}, {"over", over},         {"deaths", deaths},          {"champion", Champion()},
            {"fighter", fighter}, {"fighterKind", fighterKind}, {"heardAt", heardAt}, {"overAt", overAt},
            {"events", events}};
  }
};

struct Story {
  std::vector<std::string> sceneLoads;  // up to the scene after the first match's stage
  std::vector<MatchRecord> matches;
  bool inMatch = false;

  bool FirstOver() const { return !matches.empty() && matches.front().over; }
  int Over() const {
    return static_cast<int>(std::count_if(matches.begin(), matches.end(), [](const MatchRecord& m) { return m.over; }));
  }
  // A stage's scene load starts a match; the scene load after it ends the match.
  void Hear(const MatchEvent& e, const std::vector<std::string>& names, double now) {
    const char* type = MatchPipe::EventName(e.type);
    if (!type) return;
    const std::string t = type;
    if (t == "sceneLoad") {
      const std::string scene = e.value < names.size() ? names[e.value] : "?";
      if (!FirstOver()) sceneLoads.push_back(scene);
      if (!inMatch) {
        if (Content::FindStage(scene)) matches.push_back({scene}), matches.back().heardAt = now, inMatch = true;
        return;
      }
      if (scene != matches.back().stage) matches.back().over = true, matches.back().overAt = now, inMatch = false;
    }
    if (matches.empty() || (!inMatch && t != "sceneLoad")) return;
    MatchRecord& m = matches.back();
    nlohmann::json j{{"type", t}};
    if (e.fighter != 0xff) j["fighter"] = e.fighter;
    m.events.push_back(j);
    if (e.fighter == 0xff) return;
    if (t == "death") m.deaths.push_back(e.fighter);
    if (t == "crown") m.champion = e.fighter;
    if (t == "level") m.lastWinner = e.fighter;
  }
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

// The local driver: the stick towards the nearest living opponent's trunk, the strike pressed
// anew every third of a second while it is within reach.
FighterCommand Steer(const Snapshot& s, int seat, uint32_t tick) {
  FighterCommand c;
  c.tick = tick;
  const FighterSnapshot* me = nullptr;
  for (const FighterSnapshot& f : s.fighters)
    if (f.seat == seat) me = &f;
  if (!me || !me->alive) return c;
  const FighterSnapshot* best = nullptr;
  float bestD = 1e9f;
  for (const FighterSnapshot& f : s.fighters) {
    if (&f == me || !f.alive) continue;
    const float dx = f.trunk.position.x - me->trunk.position.x, dz = f.trunk.position.z - me->trunk.position.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d < bestD) bestD = d, best = &f;
  }
  if (!best) return c;
  if (bestD > 0.7f) {
    c.stickX = (best->trunk.position.x - me->trunk.position.x) / bestD;
    c.stickZ = (best->trunk.position.z - me->trunk.position.z) / bestD;
  }
  c.strike = bestD < 1.0f && tick % 20 < 14;
  return c;
}
}  // namespace

int RunJoin(const AppOptions& o) {
  std::string url;
  net::Url parts;
  if (!RoomUrl(o.join, url, parts)) {
    std::fprintf(stderr, "ragbrawl: --join %s: a room's address such as 127.0.0.1:8018/ABC123 (or /new)\n",
                 o.join.c_str());
    return 2;
  }
  if (!o.headless) {
    std::fprintf(stderr, "ragbrawl: --join draws no window yet: add --headless\n");
    return 2;
  }
  GameNetwork::SetRunRole({true, false, net::HostPort(parts.host, parts.port)});
  auto client = net::Client::Create();
  if (!client->Open(url)) {
    std::fprintf(stderr, "ragbrawl: --join %s: %s\n", url.c_str(), client->Error().c_str());
    return 1;
  }
  const auto opened = Clock::now();
  while (client->GetState() == net::Client::State::Connecting && Since(opened) < 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (client->GetState() != net::Client::State::Open) {
    std::fprintf(stderr, "ragbrawl: --join %s: not connected: %s\n", url.c_str(), client->Error().c_str());
    return 1;
  }
  client->Send(Encode(Hello{}));
  const std::vector<std::string> names = SceneManager::Names();
  Received got;
  Story story;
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
  double overAt = -1;
  net::Bytes msg;
  while (!InterruptSignal()) {
    const double now = Since(start);
    if (now >= o.seconds) break;
    if (overAt >= 0 && now - overAt > 0.5) break;  // the match is over; its last events are in
    if (client->GetState() == net::Client::State::Closed) {
      ended = "the room closed the connection" + (client->Error().empty() ? "" : ": " + client->Error());
      break;
    }
    uint32_t newest = 0;  // one ack a loop, for the newest snapshot read
    while (client->Receive(msg)) {
      const auto type = Type(msg);
      if (!type) continue;
      switch (*type) {
        case MessageType::Welcome: {
          Welcome w;
          if (Decode(msg, w)) {
            code = w.code;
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
        case MessageType::Snapshot: {
          const auto bytes = SnapshotBytes(msg);
          QuantisedSnapshot q;
          got.bytes += static_cast<long long>(msg.size());
          if (!ReadSnapshot(bytes, got, q)) break;
          ++got.snapshots;
          got.latest = SnapshotCodec::Dequantise(q, StageBounds{});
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
        default: break;
      }
    }
    if (newest) client->Send(Encode(Ack{newest}));
    if (!ended.empty()) break;
    if (story.Over() >= o.matches && overAt < 0) overAt = now;
    // The creator starts the next match once the room is between matches.
    if (!o.start.empty() && stateKnown && seat >= 0 && state.creatorSeat == seat &&
        state.phase != RoomPhase::Playing && !startPending && startsSent < o.matches) {
      client->Send(Encode(Start{o.start}));
      Debug::Log("join: starting match " + std::to_string(++startsSent) + " on " + o.start);
      startsAt.push_back(now);
      startPending = true;
    }
    if (seat >= 0) {
      const FighterCommand c = o.autopilot && got.any ? Steer(got.latest, seat, tick) : FighterCommand{};
      recent.push_back(WireCommand::From(c));
      while (recent.size() > 4) recent.pop_front();
      Commands m;
      m.seat = static_cast<uint8_t>(seat);
      m.newestTick = tick;
      m.commands.assign(recent.begin(), recent.end());
      client->Send(Encode(m));
      ++tick;
    }
    std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long long>((now + 1.0 / 60) * 1e6)));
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
  j["sceneLoads"] = story.sceneLoads;
  nlohmann::json matches = nlohmann::json::array();
  for (const MatchRecord& m : story.matches) matches.push_back(m.Json());
  j["matches"] = matches;
  // The first match's, as before there were several.
  const MatchRecord first = story.matches.empty() ? MatchRecord{} : story.matches.front();
  j["deaths"] = first.deaths;
  j["champion"] = first.Champion();
  j["matchOver"] = story.FirstOver();
  j["matchesPlayed"] = state.matchesPlayed;
  j["wins"] = std::vector<int>(state.wins, state.wins + kMaxSeats);
  j["startsAt"] = startsAt;
  j["snapshots"] = got.snapshots;
  j["snapshotBytes"] = got.bytes;
  j["seconds"] = seconds;
  j["snapshotBytesPerSecond"] = seconds > 0 ? static_cast<double>(got.bytes) / seconds : 0.0;
  j["log"] = Debug::Lines();
  if (!o.report.empty() && !WriteReport(o.report, j.dump(2) + "\n")) return 1;
  const bool done = story.Over() >= o.matches;
  return done || ended.empty() ? 0 : 1;
}

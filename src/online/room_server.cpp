#include "online/room_server.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <cstdio>
#include <random>
#include <thread>

#include "online/room_code.h"

namespace Online {
namespace {
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A rate with a burst: spending more than has come in is refused.
struct Bucket {
  double level = 0, last = 0;
  bool Spend(double amount, double rate, double burst, double now) {
    level = std::min(burst, level + (now - last) * rate);
    last = now;
    if (amount > level) return false;
    level -= amount;
    return true;
  }
};

constexpr size_t kSentKept = 32;  // snapshots a client may still acknowledge
constexpr size_t kEventsKept = 2048;  // a client that fell behind catches up on them
const char* kNewRoomPath = "/r/new";
const char* kDrainingText = "服务器即将关闭，不再开新房间";
const char* kDrainedRoomText = "服务器即将关闭，房间已结束";
constexpr uint32_t kDrainGraceTicks = 120;  // a drained room's last results reach its clients first
constexpr int kRoomsAWorker = 8;
}  // namespace

struct Seat {
  bool taken = false;
  uint64_t token = 0;
  uint64_t peer = 0;  // 0: dropped (the AI plays it) or free
  uint8_t kind = 0;
  double droppedAt = 0;
  uint32_t lastTick = 0;
  bool anyTick = false;
  bool inMatch = false;  // its human has a fighter in the running match
};

struct Client {
  net::PeerPtr peer;
  uint64_t token = 0;
  int seat = -1;
  bool hello = false;
  double opened = 0, lastHeard = 0;
  Bucket messages, ticks;
  int bad = 0;
  std::map<RefusalReason, long long> refusals;
  std::deque<QuantisedSnapshot> sent;  // what it was sent since its last acknowledgement
  uint32_t acked = 0;
  uint32_t eventsAcked = 0;  // the newest event seq it has surely seen
  bool closing = false;
};

struct RoomServer::Room {
  std::string code;
  int worker = 0;
  uint32_t tick = 0;
  std::array<Seat, kMaxSeats> seats;
  int creatorSeat = -1;
  std::map<uint64_t, Client> clients;
  double emptySince = 0;
  std::unique_ptr<RoomMatch> match;
  StageBounds bounds;
  uint32_t snapshotId = 0;
  uint32_t eventSeq = 0;
  std::deque<QuantisedEvent> events;
  QuantisedSnapshot latest;  // the match's newest state without its events (the last one after it)
  bool closed = false;
  // Between matches and in them.
  RoomPhase phase = RoomPhase::Waiting;
  MatchStart current;        // the running match's, or the last one's
  int matchesStarted = 0;
  uint16_t matchesPlayed = 0;  // finished with a result
  int lastChampionSeat = -1;
  uint8_t wins[kMaxSeats] = {};
  uint32_t matchFirstSeq = 0;  // the running match's events come after this one
  uint32_t firstSeatedTick = 0;  // when a human first sat (0: none yet), for the automatic start
  bool autoStartTried = false;
  uint32_t idleSinceTick = 0;  // when the room was last left without a match (draining ends it)
};

struct RoomServer::WorkerRooms {
  std::map<std::string, std::shared_ptr<Room>> rooms;
  // One timer ticks all of the worker's rooms (a wake-up a tick, not one a room), running while
  // it has any.
  bool ticking = false;
  std::vector<std::shared_ptr<Room>> due;  // this tick's rooms, reused
  std::map<uint64_t, std::shared_ptr<Room>> byPeer;
  // Peers waiting for the registry's answer, with what they said meanwhile (their hello).
  std::map<uint64_t, std::vector<net::Bytes>> asking;
};

namespace {
std::string Secs(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", s);
  return b;
}

std::string Who(const Client& c) { return c.peer->Address() + " (peer " + std::to_string(c.peer->Id()) + ")"; }

const char* ReasonText(RefusalReason r) {
  switch (r) {
    case RefusalReason::Version: return "a wrong protocol version";
    case RefusalReason::NoRoom: return "a room that is not there";
    case RefusalReason::RoomFull: return "a seat in a full room";
    case RefusalReason::NotSeated: return "a message before hello";
    case RefusalReason::AlreadySeated: return "a second seat";
    case RefusalReason::BadMessage: return "a malformed or unknown message";
    case RefusalReason::TooFast: return "commands or messages faster than the ticks allow";
    case RefusalReason::BadValue: return "an impossible value";
    case RefusalReason::NotYourSeat: return "a message its seat may not send";
    case RefusalReason::Idle: return "an idle connection";
    case RefusalReason::ServerFull: return "a new room on a full server";
  }
  return "a message";
}

void Send(Client& c, const std::vector<uint8_t>& m) { c.peer->Send(m); }

RoomState StateOf(const RoomServer::Room& room) {
  RoomState s;
  s.code = room.code;
  s.creatorSeat = room.creatorSeat < 0 ? kNoSeat : static_cast<uint8_t>(room.creatorSeat);
  for (int i = 0; i < kMaxSeats; ++i) {
    s.seats[i].taken = room.seats[i].taken;
    s.seats[i].connected = room.seats[i].peer != 0;
    s.seats[i].kind = room.seats[i].kind;
    s.wins[i] = room.wins[i];
  }
  s.phase = room.phase;
  s.stage = room.current.stage;
  s.matchesPlayed = room.matchesPlayed;
  s.lastChampionSeat = room.lastChampionSeat < 0 ? kNoSeat : static_cast<uint8_t>(room.lastChampionSeat);
  return s;
}

void Broadcast(RoomServer::Room& room) {
  const auto m = Encode(StateOf(room));
  for (auto& [id, c] : room.clients) Send(c, m);
}

// A client sent to another process, or told why it gets no room; then closed.
void TurnAway(const net::PeerPtr& peer, const Placement& p) {
  switch (p.kind) {
    case Placement::Kind::Here: return;
    case Placement::Kind::Elsewhere:
      net::Server::Log("rooms: sent " + peer->Address() + " (peer " + std::to_string(peer->Id()) + ") from " +
                       peer->Path() + " to " + p.url);
      peer->Send(Encode(Redirect{p.url}));
      peer->Close("redirected");
      return;
    case Placement::Kind::NoRoom:
    case Placement::Kind::Unavailable:
      net::Server::Log("rooms: refused " + peer->Address() + " at " + peer->Path() + ": " + p.text);
      peer->Send(Encode(Refused{p.kind == Placement::Kind::NoRoom ? RefusalReason::NoRoom : RefusalReason::ServerFull,
                                p.text}));
      peer->Close(p.kind == Placement::Kind::NoRoom ? "no such room" : "no new rooms");
      return;
  }
}

// A name from a client, fit for a log line.
std::string Printable(const std::string& s) {
  std::string out = s.substr(0, 40);
  for (char& ch : out)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
  return out;
}

// The creator's seat is free: the first human still seated starts the matches from now on.
void PassCreator(RoomServer::Room& room) {
  room.creatorSeat = -1;
  for (int i = 0; i < kMaxSeats && room.creatorSeat < 0; ++i)
    if (room.seats[i].taken) room.creatorSeat = i;
}

bool Behind(const RoomServer::Room& room, const Client& c) {
  return !room.events.empty() && room.events.back().seq > c.eventsAcked;
}

// The match's newest state: its events numbered into the room's list, the rest kept as the room's
// latest. False when it brought no events.
bool Pull(RoomServer::Room& room) {
  Snapshot snap;
  room.match->TakeSnapshot(snap);
  // A fighter whose human left the seat is the AI's now, whoever sits there since.
  for (FighterSnapshot& f : snap.fighters)
    if (f.seat < kMaxSeats && !room.seats[f.seat].inMatch) f.seat = kNoSeat;
  for (MatchEvent& e : snap.events) e.seq = ++room.eventSeq;
  QuantisedSnapshot q = SnapshotCodec::Quantise(snap, room.bounds);
  for (const QuantisedEvent& e : q.events) room.events.push_back(e);
  while (room.events.size() > kEventsKept) room.events.pop_front();
  const bool any = !q.events.empty();
  q.events.clear();
  room.latest = std::move(q);
  return any;
}

// The latest state to each client (to those still missing events only, between matches), as a
// delta against what it acknowledged, with the events it has not acknowledged.
void SendSnapshots(RoomServer::Room& room, bool onlyBehind) {
  if (onlyBehind && std::none_of(room.clients.begin(), room.clients.end(),
                                 [&](const auto& kv) { return Behind(room, kv.second); }))
    return;
  QuantisedSnapshot q = room.latest;
  q.id = ++room.snapshotId;
  q.tick = room.tick;
  for (auto& [id, c] : room.clients) {
    if (!c.hello || c.closing || (onlyBehind && !Behind(room, c))) continue;
    QuantisedSnapshot mine = q;
    mine.commandTick = c.seat >= 0 ? room.seats[c.seat].lastTick : 0;
    for (const QuantisedEvent& e : room.events)
      if (e.seq > c.eventsAcked && mine.events.size() < SnapshotCodec::kMaxEvents) mine.events.push_back(e);
    const QuantisedSnapshot* base = nullptr;
    if (!c.sent.empty() && c.sent.front().id == c.acked) base = &c.sent.front();
    const auto bytes = EncodeSnapshot(SnapshotCodec::Encode(mine, base));
    if (!c.peer->Send(bytes)) continue;  // a slow reader misses this one; deltas stay sound
    c.sent.push_back(std::move(mine));
    // Keep the acknowledged base at the front, and not more than a second's worth behind it.
    while (c.sent.size() > kSentKept) c.sent.erase(c.sent.begin() + (c.sent.front().id == c.acked ? 1 : 0));
  }
}
}  // namespace

// One log line per refusal; a client that keeps at it is counted (lines at 1, 10, 100, ...) and
// closed when it has sent too many bad messages.
static void Refuse(RoomServer::Room& room, Client& c, RefusalReason why, const std::string& detail, bool reply,
                   int maxBad, bool close = false) {
  const long long n = ++c.refusals[why];
  long long p = 1;
  while (p < n) p *= 10;
  if (p == n) {
    std::string line = "room " + room.code + ": refused " + ReasonText(why) + " from " + Who(c);
    if (!detail.empty()) line += ": " + detail;
    if (n > 1) line += " (" + std::to_string(n) + " times)";
    net::Server::Log(line);
  }
  if (reply && n <= 3) Send(c, Encode(Refused{why, detail}));
  if (why == RefusalReason::BadMessage || why == RefusalReason::BadValue || why == RefusalReason::NotYourSeat ||
      why == RefusalReason::NotSeated)
    ++c.bad;
  if (!c.closing && (close || c.bad > maxBad)) {
    c.closing = true;
    if (!close) net::Server::Log("room " + room.code + ": closed " + Who(c) + " after " + std::to_string(c.bad) + " bad messages");
    c.peer->Close(close ? ReasonText(why) : "too many bad messages");
  }
}

RoomServer::RoomServer(RoomServerConfig config) : cfg_(std::move(config)) {
  std::random_device rd;
  tokenState_ = (static_cast<uint64_t>(rd()) << 32) ^ rd();
}

RoomServer::~RoomServer() { Stop(); }

bool RoomServer::Start(const net::ServerConfig& net, std::string& error) {
  workers_.clear();
  const int cores = net::UsableCores();  // as the transport counts its workers
  const int n = net.workers > 0 ? std::min(net.workers, cores) : cores;
  for (int i = 0; i < n; ++i) workers_.push_back(std::make_unique<WorkerRooms>());
  roomsPerWorker_.assign(static_cast<size_t>(n), 0);
  if (!server_.Start(net, *this, error)) return false;
  std::lock_guard lock(gate_->mutex);
  gate_->open = true;
  return true;
}

void RoomServer::Stop() {
  {
    std::lock_guard lock(gate_->mutex);
    gate_->open = false;
  }
  server_.Stop();
  workers_.clear();
  std::lock_guard lock(registryMutex_);
  registry_.clear();
}

int RoomServer::Rooms() const {
  std::lock_guard lock(registryMutex_);
  return static_cast<int>(registry_.size());
}

uint64_t RoomServer::NewToken() {
  // splitmix64 over a random start: tokens are unguessable enough for a seat, and never 0.
  std::lock_guard lock(tokenMutex_);
  uint64_t z = (tokenState_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z ? z : 1;
}

int RoomServer::Route(const net::Upgrade& up) {
  std::lock_guard lock(registryMutex_);
  // A new room fills the first worker with fewer than kRoomsAWorker before an idle one gets any
  // (a worker wakes once a tick for all its rooms, and that many rooms are a few percent of a
  // core), past that the least loaded.
  const auto open = std::find_if(roomsPerWorker_.begin(), roomsPerWorker_.end(), [](int n) { return n < kRoomsAWorker; });
  const int newRoomWorker = static_cast<int>(
      (open != roomsPerWorker_.end() ? open : std::min_element(roomsPerWorker_.begin(), roomsPerWorker_.end())) -
      roomsPerWorker_.begin());
  // With a registry every new room is asked about (it may go elsewhere); draining, the client hears why.
  if (up.path == kOpenRoomHerePath && cfg_.placeRoom) return newRoomWorker;
  if (up.path == kNewRoomPath && (cfg_.placeRoom || draining_)) return newRoomWorker;
  if (up.path == kNewRoomPath) {
    if (static_cast<int>(registry_.size()) >= cfg_.maxRooms) {
      net::Server::Log("rooms: refused a new room from " + up.address + ": " + std::to_string(cfg_.maxRooms) +
                       " rooms open");
      return -1;
    }
    return newRoomWorker;
  }
  std::string code;
  if (!up.path.starts_with("/r/") || !RoomCode::Parse(up.path.substr(3), code)) {
    net::Server::Log("rooms: refused a WebSocket from " + up.address + " at \"" + up.path.substr(0, 100) +
                     "\": not a room's address");
    return -1;
  }
  auto it = registry_.find(code);
  if (it == registry_.end() && cfg_.findRoom) return newRoomWorker;  // the registry may know where it is
  if (it == registry_.end()) {
    net::Server::Log("rooms: refused " + up.address + ": no room " + code);
    return -1;
  }
  return it->second;
}

std::shared_ptr<RoomServer::Room> RoomServer::OpenRoom(WorkerRooms& w, int worker, const net::PeerPtr& first,
                                                       const std::string& claimed) {
  auto room = std::make_shared<Room>();
  room->worker = worker;
  {
    std::lock_guard lock(registryMutex_);
    if (static_cast<int>(registry_.size()) >= cfg_.maxRooms || registry_.count(claimed)) {
      first->Send(Encode(Refused{RefusalReason::ServerFull, "the server has no room for another room"}));
      first->Close("server full");
      if (!claimed.empty() && cfg_.roomClosed) cfg_.roomClosed(claimed);  // the registry's claim goes
      return nullptr;
    }
    room->code = claimed;  // a code the registry claimed, else one of our own
    while (room->code.empty() || registry_.count(room->code)) room->code = RoomCode::FromNumber(NewToken());
    registry_[room->code] = worker;
    ++roomsPerWorker_[static_cast<size_t>(worker)];
  }
  w.rooms[room->code] = room;
  net::Server::Log("room " + room->code + ": opened by " + first->Address() + " on worker " + std::to_string(worker));
  if (!w.ticking) {
    w.ticking = true;
    server_.Every(worker, cfg_.tickSeconds, [this, worker] { return TickWorker(worker); });
  }
  return room;
}

void RoomServer::CloseRoom(WorkerRooms& w, Room& room) {
  room.closed = true;
  for (auto& [id, c] : room.clients) {
    c.peer->Close("room closed");
    w.byPeer.erase(id);
  }
  {
    std::lock_guard lock(registryMutex_);
    registry_.erase(room.code);
    --roomsPerWorker_[static_cast<size_t>(room.worker)];
  }
  if (cfg_.roomClosed) cfg_.roomClosed(room.code);
  net::Server::Log("room " + room.code + ": closed");
  w.rooms.erase(room.code);  // last: `room` may go with it
}

void RoomServer::OnOpen(const net::PeerPtr& peer) {
  const int wi = peer->Worker();
  WorkerRooms& w = *workers_[static_cast<size_t>(wi)];
  std::shared_ptr<Room> room;
  const bool wantsNew = peer->Path() == kNewRoomPath || peer->Path() == kOpenRoomHerePath;
  if (wantsNew && cfg_.placeRoom) return AskRegistry(peer, "");
  if (wantsNew && draining_) return TurnAway(peer, {Placement::Kind::Unavailable, "", "", kDrainingText});
  if (wantsNew) {
    room = OpenRoom(w, wi, peer);
    if (!room) return;
  } else {
    std::string code;
    RoomCode::Parse(peer->Path().substr(3), code);
    auto it = w.rooms.find(code);
    if (it == w.rooms.end() && cfg_.findRoom) return AskRegistry(peer, code);
    if (it == w.rooms.end()) {  // closed between the upgrade and now
      peer->Send(Encode(Refused{RefusalReason::NoRoom, "no room " + code}));
      peer->Close("no such room");
      return;
    }
    room = it->second;
  }
  AddClient(w, room, peer);
}

void RoomServer::AddClient(WorkerRooms& w, const std::shared_ptr<Room>& room, const net::PeerPtr& peer) {
  Client& c = room->clients[peer->Id()];
  c.peer = peer;
  c.opened = c.lastHeard = Now();
  c.messages = {cfg_.messageBurst, c.opened};
  c.ticks = {cfg_.commandBurst, c.opened};
  // Events from the running match's start; between matches, none of the last one's.
  c.eventsAcked = room->phase == RoomPhase::Playing ? room->matchFirstSeq : room->eventSeq;
  room->emptySince = 0;
  w.byPeer[peer->Id()] = room;
}

bool RoomServer::CanOpenHere() const {
  return !draining_ && Rooms() < cfg_.maxRooms && (!cfg_.canOpenRooms || cfg_.canOpenRooms());
}

// The registry answers on its own thread; the answer is handled on the peer's worker.
void RoomServer::AskRegistry(const net::PeerPtr& peer, const std::string& code) {
  workers_[static_cast<size_t>(peer->Worker())]->asking[peer->Id()];
  PlacementDone done = [this, gate = gate_, peer](const Placement& p) {
    std::lock_guard lock(gate->mutex);
    if (gate->open) server_.Post(peer->Worker(), [this, peer, p] { Placed(peer, p); });
  };
  // Whether Redis answers is the registry's to find out as it places the room.
  const bool hereOk = !draining_ && Rooms() < cfg_.maxRooms;
  if (code.empty()) cfg_.placeRoom(peer->Path() == kOpenRoomHerePath, hereOk, std::move(done));
  else cfg_.findRoom(code, std::move(done));
}

void RoomServer::Placed(const net::PeerPtr& peer, const Placement& p) {
  WorkerRooms& w = *workers_[static_cast<size_t>(peer->Worker())];
  auto it = w.asking.find(peer->Id());
  if (it == w.asking.end()) {  // it left while the registry was asked
    if (p.kind == Placement::Kind::Here && cfg_.roomClosed) cfg_.roomClosed(p.code);
    return;
  }
  const std::vector<net::Bytes> said = std::move(it->second);
  w.asking.erase(it);
  if (p.kind != Placement::Kind::Here) return TurnAway(peer, p);
  auto room = OpenRoom(w, peer->Worker(), peer, p.code);
  if (!room) return;
  AddClient(w, room, peer);
  for (const net::Bytes& m : said) OnMessage(peer, m);
}


void RoomServer::Drain() {
  if (!draining_.exchange(true))
    net::Server::Log("rooms: draining: no new rooms here, " + std::to_string(Rooms()) + " open");
}

void RoomServer::CloseRooms(const std::string& text) {
  std::vector<std::shared_ptr<std::promise<void>>> done;
  for (int i = 0; i < static_cast<int>(workers_.size()); ++i) {
    done.push_back(std::make_shared<std::promise<void>>());
    server_.Post(i, [this, i, text, d = done.back()] {
      WorkerRooms& w = *workers_[static_cast<size_t>(i)];
      while (!w.rooms.empty()) {
        Room& room = *w.rooms.begin()->second;
        for (auto& [id, c] : room.clients) Send(c, Encode(Refused{RefusalReason::NoRoom, text}));
        CloseRoom(w, room);
      }
      d->set_value();
    });
  }
  for (auto& d : done) d->get_future().wait_for(std::chrono::seconds(2));
}

bool RoomServer::HttpGet(const std::string& path, int& status, std::string& body) {
  if (path != "/healthz") return false;
  const bool ready = CanOpenHere();
  const char* state = draining_ ? "draining" : ready ? "ready" : "full";
  status = ready ? 200 : 503;
  body = std::string(state) + "\nrooms " + std::to_string(Rooms()) + " of " + std::to_string(cfg_.maxRooms) + "\n";
  return true;
}

void RoomServer::OnClose(const net::PeerPtr& peer) {
  WorkerRooms& w = *workers_[static_cast<size_t>(peer->Worker())];
  if (w.asking.erase(peer->Id())) return;
  auto it = w.byPeer.find(peer->Id());
  if (it == w.byPeer.end()) return;
  Room& room = *it->second;
  w.byPeer.erase(it);
  auto ci = room.clients.find(peer->Id());
  if (ci == room.clients.end()) return;
  const int seat = ci->second.seat;
  room.clients.erase(ci);
  if (seat >= 0 && room.seats[seat].peer == peer->Id()) {
    Seat& s = room.seats[seat];
    s.peer = 0;
    s.droppedAt = Now();
    if (room.match && s.inMatch) room.match->SetHuman(seat, false, s.kind);  // the AI plays it from now
    net::Server::Log("room " + room.code + ": seat " + std::to_string(seat + 1) + " dropped; kept for " +
                     Secs(cfg_.seatKeepSeconds) + " s");
    Broadcast(room);
  }
}

namespace {
// Takes a seat for a client: `seat` set, the match told, everyone told.
void Seat_(RoomServer::Room& room, Client& c, int seat, uint8_t kind, uint64_t token) {
  Seat& s = room.seats[seat];
  s.taken = true;
  s.token = token;
  s.peer = c.peer->Id();
  s.kind = kind;
  s.anyTick = false;
  c.seat = seat;
  if (room.creatorSeat < 0) room.creatorSeat = seat;
  if (room.firstSeatedTick == 0) room.firstSeatedTick = room.tick + 1;
  // A seat taken while a match plays has its fighter from the next match on.
  if (room.match && s.inMatch) room.match->SetHuman(seat, true, kind);
  Send(c, Encode(Joined{static_cast<uint8_t>(seat), kind}));
  Broadcast(room);
}
}  // namespace

void RoomServer::OnMessage(const net::PeerPtr& peer, std::span<const uint8_t> message) {
  WorkerRooms& w = *workers_[static_cast<size_t>(peer->Worker())];
  if (auto a = w.asking.find(peer->Id()); a != w.asking.end()) {
    if (a->second.size() < 8) a->second.emplace_back(message.begin(), message.end());
    return;
  }
  auto it = w.byPeer.find(peer->Id());
  if (it == w.byPeer.end()) return;
  std::shared_ptr<Room> keep = it->second;
  Room& room = *keep;
  auto ci = room.clients.find(peer->Id());
  if (ci == room.clients.end() || ci->second.closing) return;
  Client& c = ci->second;
  const double now = Now();
  c.lastHeard = now;
  const int maxBad = cfg_.maxBadMessages;
  if (!c.messages.Spend(1, cfg_.messageRate, cfg_.messageBurst, now))
    return Refuse(room, c, RefusalReason::TooFast, "over " + std::to_string(static_cast<int>(cfg_.messageRate)) +
                                                     " messages a second", false, maxBad);
  const auto type = Type(message);
  if (!type) return Refuse(room, c, RefusalReason::BadMessage, "empty", false, maxBad);
  if (!c.hello && *type != MessageType::Hello)
    return Refuse(room, c, RefusalReason::NotSeated, "hello first", true, maxBad);
  switch (*type) {
    case MessageType::Hello: {
      Hello m;
      if (!Decode(message, m)) return Refuse(room, c, RefusalReason::BadMessage, "hello", false, maxBad);
      if (c.hello) return Refuse(room, c, RefusalReason::BadMessage, "a second hello", false, maxBad);
      if (m.version != kProtocolVersion)
        return Refuse(room, c, RefusalReason::Version,
                      "version " + std::to_string(m.version) + ", this server speaks " + std::to_string(kProtocolVersion),
                      true, maxBad, true);
      c.hello = true;
      c.token = NewToken();
      int seat = -1;
      if (m.token != 0) {
        for (int i = 0; i < kMaxSeats; ++i)
          if (room.seats[i].taken && room.seats[i].token == m.token) seat = i;
        if (seat < 0) net::Server::Log("room " + room.code + ": " + Who(c) + " brought an unknown seat token");
      }
      Send(c, Encode(Welcome{kProtocolVersion, seat >= 0 ? m.token : c.token, room.code,
                             seat >= 0 ? static_cast<uint8_t>(seat) : kNoSeat}));
      if (seat >= 0) {
        // The seat comes back; a connection that still holds it (a half-dead one) loses it.
        if (const uint64_t old = room.seats[seat].peer; old != 0 && old != peer->Id()) {
          auto oi = room.clients.find(old);
          if (oi != room.clients.end()) {
            oi->second.seat = -1;
            oi->second.peer->Close("seat taken over by a rejoin");
          }
        }
        c.token = m.token;
        net::Server::Log("room " + room.code + ": seat " + std::to_string(seat + 1) + " rejoined by " + Who(c));
        Seat_(room, c, seat, room.seats[seat].kind, m.token);
      } else {
        Send(c, Encode(StateOf(room)));
      }
      return;
    }
    case MessageType::Join: {
      Join m;
      if (!Decode(message, m)) return Refuse(room, c, RefusalReason::BadMessage, "join", false, maxBad);
      if (m.kind != kAnyKind && m.kind >= kKinds)
        return Refuse(room, c, RefusalReason::BadValue, "kind " + std::to_string(m.kind), true, maxBad);
      if (c.seat >= 0) {
        // Again while seated: a new kind, chosen between matches.
        if (room.phase == RoomPhase::Playing)
          return Refuse(room, c, RefusalReason::AlreadySeated, "the kind is chosen between matches", true, maxBad);
        Seat& s = room.seats[c.seat];
        if (m.kind != kAnyKind) s.kind = m.kind;
        net::Server::Log("room " + room.code + ": seat " + std::to_string(c.seat + 1) + " plays kind " +
                         std::to_string(s.kind) + " next");
        Send(c, Encode(Joined{static_cast<uint8_t>(c.seat), s.kind}));
        Broadcast(room);
        return;
      }
      int seat = -1;
      for (int i = 0; i < kMaxSeats && seat < 0; ++i)
        if (!room.seats[i].taken) seat = i;
      if (seat < 0) return Refuse(room, c, RefusalReason::RoomFull, "four humans already", true, maxBad);
      const uint8_t kind = m.kind == kAnyKind ? static_cast<uint8_t>(seat % kKinds) : m.kind;
      net::Server::Log("room " + room.code + ": seat " + std::to_string(seat + 1) + " taken by " + Who(c));
      Seat_(room, c, seat, kind, c.token);
      return;
    }
    case MessageType::Leave: {
      if (!DecodeLeave(message)) return Refuse(room, c, RefusalReason::BadMessage, "leave", false, maxBad);
      if (c.seat < 0) return;
      const int seat = c.seat;
      const bool inMatch = room.seats[seat].inMatch;
      room.seats[seat] = Seat{};
      c.seat = -1;
      if (room.match && inMatch) room.match->SetHuman(seat, false, 0);
      if (room.creatorSeat == seat) PassCreator(room);
      net::Server::Log("room " + room.code + ": seat " + std::to_string(seat + 1) + " left by " + Who(c));
      Broadcast(room);
      return;
    }
    case MessageType::Commands: {
      Commands m;
      if (!Decode(message, m)) return Refuse(room, c, RefusalReason::BadMessage, "commands", false, maxBad);
      if (c.seat < 0 || m.seat != c.seat)
        return Refuse(room, c, RefusalReason::NotYourSeat,
                      "seat " + std::to_string(m.seat + 1) +
                          (c.seat < 0 ? std::string(", it has none") : ", its own is " + std::to_string(c.seat + 1)),
                      true, maxBad);
      if (!m.ValuesPossible())
        return Refuse(room, c, RefusalReason::BadValue, "a stick longer than 1 or an unknown button", false, maxBad);
      Seat& s = room.seats[c.seat];
      const int n = static_cast<int>(m.commands.size());
      const uint32_t first = m.newestTick - static_cast<uint32_t>(n - 1);
      int fresh = 0;
      for (int i = 0; i < n; ++i)
        if (!s.anyTick || first + static_cast<uint32_t>(i) > s.lastTick) ++fresh;
      if (fresh == 0) return;  // all repeats of what came before
      if (!c.ticks.Spend(fresh, cfg_.commandRate, cfg_.commandBurst, now))
        return Refuse(room, c, RefusalReason::TooFast, "more commands than ticks", false, maxBad);
      for (int i = n - fresh; i < n; ++i) {
        const uint32_t tick = first + static_cast<uint32_t>(i);
        if (room.match && s.inMatch) room.match->Command(c.seat, m.commands[static_cast<size_t>(i)].ToCommand(tick));
      }
      s.lastTick = m.newestTick;
      s.anyTick = true;
      return;
    }
    case MessageType::Ack: {
      Ack m;
      if (!Decode(message, m)) return Refuse(room, c, RefusalReason::BadMessage, "ack", false, maxBad);
      if (m.snapshotId > room.snapshotId)
        return Refuse(room, c, RefusalReason::BadValue, "ack of snapshot " + std::to_string(m.snapshotId) +
                                                            " not sent yet", false, maxBad);
      if (m.snapshotId <= c.acked) return;
      while (!c.sent.empty() && c.sent.front().id < m.snapshotId) c.sent.pop_front();
      if (!c.sent.empty() && c.sent.front().id == m.snapshotId) {
        c.acked = m.snapshotId;
        if (!c.sent.front().events.empty()) c.eventsAcked = std::max(c.eventsAcked, c.sent.front().events.back().seq);
      }
      return;
    }
    case MessageType::Start: {
      Online::Start m;
      if (!Decode(message, m)) return Refuse(room, c, RefusalReason::BadMessage, "start", false, maxBad);
      if (c.seat < 0 || c.seat != room.creatorSeat)
        return Refuse(room, c, RefusalReason::NotYourSeat,
                      (c.seat < 0 ? std::string("a start from no seat") : "a start from seat " + std::to_string(c.seat + 1)) +
                          ": only the room's creator starts matches",
                      true, maxBad);
      if (std::find(cfg_.stages.begin(), cfg_.stages.end(), m.stage) == cfg_.stages.end())
        return Refuse(room, c, RefusalReason::BadValue, "a start on \"" + Printable(m.stage) + "\", not an online stage",
                      true, maxBad);
      if (room.phase == RoomPhase::Playing)
        return Refuse(room, c, RefusalReason::BadValue,
                      "a start while match " + std::to_string(room.current.number) + " plays", true, maxBad);
      if (draining_) return Send(c, Encode(Refused{RefusalReason::ServerFull, kDrainedRoomText}));
      if (!StartMatch(room, m.stage, Who(c)))
        Send(c, Encode(Refused{RefusalReason::BadValue, "the match on " + m.stage + " could not start"}));
      return;
    }
    case MessageType::Ping: {
      Ping m;
      if (!Decode(message, m)) return Refuse(room, c, RefusalReason::BadMessage, "ping", false, maxBad);
      const uint32_t cmd = c.seat >= 0 ? room.seats[c.seat].lastTick : 0;
      Send(c, Encode(Pong{m.clientMillis, room.tick, cmd}));
      return;
    }
    default:
      return Refuse(room, c, RefusalReason::BadMessage, "type " + std::to_string(static_cast<int>(*type)), false,
                    maxBad);
  }
}

bool RoomServer::TickWorker(int worker) {
  if (static_cast<size_t>(worker) >= workers_.size()) return false;
  WorkerRooms& w = *workers_[static_cast<size_t>(worker)];
  // A room may close (and leave the map) in its tick; the list holds each for the tick.
  w.due.clear();
  for (const auto& [code, room] : w.rooms) w.due.push_back(room);
  for (const std::shared_ptr<Room>& room : w.due)
    if (!room->closed) TickRoom(w, *room);
  w.due.clear();
  if (w.rooms.empty()) w.ticking = false;
  return w.ticking;
}

void RoomServer::TickRoom(WorkerRooms& w, Room& room) {
  ++room.tick;
  if (room.phase == RoomPhase::Waiting && !cfg_.autoStartStage.empty() && room.firstSeatedTick && !room.autoStartTried) {
    const int humans = static_cast<int>(std::count_if(room.seats.begin(), room.seats.end(), [](const Seat& s) { return s.taken; }));
    if (humans > 0 && (humans >= cfg_.autoStartHumans || room.tick - room.firstSeatedTick >= cfg_.autoStartTicks)) {
      room.autoStartTried = true;
      StartMatch(room, cfg_.autoStartStage, "the server");
    }
  }
  if (room.match) {
    room.match->Tick();
    MatchEnd end;
    if (room.match->TakeEnd(end)) EndMatch(room, end);
  }
  const double now = Now();
  if (room.match) room.idleSinceTick = room.tick;
  // A draining server plays no next match: a room between matches ends once its last results
  // have gone out (or at once if it never played).
  if (draining_ && !room.match &&
      (room.phase == RoomPhase::Waiting || room.tick - room.idleSinceTick > kDrainGraceTicks ||
       std::none_of(room.clients.begin(), room.clients.end(), [&](const auto& kv) { return Behind(room, kv.second); }))) {
    net::Server::Log("room " + room.code + ": ended between matches: the server is draining");
    for (auto& [id, c] : room.clients) Send(c, Encode(Refused{RefusalReason::ServerFull, kDrainedRoomText}));
    CloseRoom(w, room);
    return;
  }

  if (cfg_.snapshotEveryTicks > 0 && room.tick % static_cast<uint32_t>(cfg_.snapshotEveryTicks) == 0) {
    if (room.match) Pull(room);
    // Between matches only those who have not had the last match's final events yet.
    if (room.match || room.phase == RoomPhase::Results) SendSnapshots(room, !room.match);
  }

  if (room.tick % 30 != 0) return;  // the rest twice a second
  for (auto& [id, c] : room.clients) {
    if (c.closing) continue;
    if (!c.hello && now - c.opened > cfg_.helloSeconds)
      Refuse(room, c, RefusalReason::Idle, "no hello in " + Secs(cfg_.helloSeconds) + " s",
             false, cfg_.maxBadMessages, true);
    else if (now - c.lastHeard > cfg_.idleSeconds)
      Refuse(room, c, RefusalReason::Idle, "silent for " + Secs(cfg_.idleSeconds) + " s",
             false, cfg_.maxBadMessages, true);
  }
  bool changed = false, waiting = false;
  for (int i = 0; i < kMaxSeats; ++i) {
    Seat& s = room.seats[i];
    if (!s.taken || s.peer != 0) continue;
    if (now - s.droppedAt > cfg_.seatKeepSeconds) {
      net::Server::Log("room " + room.code + ": seat " + std::to_string(i + 1) + " given up after " + Secs(cfg_.seatKeepSeconds) + " s");
      s = Seat{};
      if (room.creatorSeat == i) PassCreator(room);
      changed = true;
    } else {
      waiting = true;
    }
  }
  if (changed) Broadcast(room);
  if (room.clients.empty() && !waiting) {
    if (room.emptySince == 0) room.emptySince = now;
    if (draining_ || now - room.emptySince > cfg_.emptyRoomSeconds) {
      CloseRoom(w, room);
      return;
    }
  } else {
    room.emptySince = 0;
  }
}

bool RoomServer::StartMatch(Room& room, const std::string& stage, const std::string& by) {
  MatchStart start;
  start.stage = stage;
  start.number = room.matchesStarted + 1;
  int humans = 0;
  for (int i = 0; i < kMaxSeats; ++i)
    if (room.seats[i].taken) start.kinds[i] = room.seats[i].kind, ++humans;
  std::unique_ptr<RoomMatch> match = cfg_.makeMatch ? cfg_.makeMatch(room.code, start) : nullptr;
  if (!match) {
    net::Server::Log("room " + room.code + ": match " + std::to_string(start.number) + " on " + stage +
                     " could not start");
    return false;
  }
  room.match = std::move(match);
  room.bounds = room.match->Bounds();
  room.matchesStarted = start.number;
  room.current = start;
  room.phase = RoomPhase::Playing;
  room.matchFirstSeq = room.eventSeq;
  // Every seat held now has its fighter, played by the AI while its human is away.
  for (int i = 0; i < kMaxSeats; ++i) {
    Seat& s = room.seats[i];
    if (!s.taken) continue;
    s.inMatch = true;
    room.match->SetHuman(i, true, s.kind);
    if (s.peer == 0) room.match->SetHuman(i, false, s.kind);
  }
  net::Server::Log("room " + room.code + ": match " + std::to_string(start.number) + " on " + stage + " started by " +
                   by + " with " + std::to_string(humans) + " human" + (humans == 1 ? "" : "s"));
  Broadcast(room);
  return true;
}

void RoomServer::EndMatch(Room& room, const MatchEnd& end) {
  // The match's last events go out as the room's snapshots after it.
  for (size_t i = 0; i <= kEventsKept / SnapshotCodec::kMaxEvents && Pull(room); ++i) {
  }
  room.match.reset();
  int champion = end.finished && end.championSeat >= 0 && end.championSeat < kMaxSeats ? end.championSeat : -1;
  if (champion >= 0 && !room.seats[champion].inMatch) champion = -1;  // its human left: the AI's win
  for (Seat& s : room.seats) s.inMatch = false;
  room.phase = RoomPhase::Results;
  room.lastChampionSeat = champion;
  std::string line = "room " + room.code + ": match " + std::to_string(room.current.number) + " on " + room.current.stage;
  if (end.finished) {
    ++room.matchesPlayed;
    if (champion >= 0 && room.wins[champion] < 255) ++room.wins[champion];
    line += champion >= 0 ? " won by seat " + std::to_string(champion + 1) : " won by an AI fighter";
  } else {
    line += " stopped without a result";
  }
  net::Server::Log(line);
  if (cfg_.onMatchEnd) cfg_.onMatchEnd(room.code, room.current, end);
  Broadcast(room);
}

}  // namespace Online

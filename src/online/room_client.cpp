/*
 * Drives one room connection as a state machine polled from Update: Connect makes a client, Hello
 * goes out once it opens, and Handle applies what arrives to the seat, the state and the queues of
 * snapshots and events. Dropped either schedules a retry or ends in Failed. The seat token, the
 * last event number and the command tick outlive a connection; the kept snapshots do not.
 */
#include "online/room_client.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/debug.h"
#include "platform/net/net.h"

namespace Online {

bool RoomUrl(const std::string& target, std::string& url) {
  if (target.starts_with("ws://") || target.starts_with("wss://")) {
    url = target;
  } else {
    const size_t slash = target.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= target.size()) return false;
    url = "ws://" + target.substr(0, slash) + "/r/" + target.substr(slash + 1);
  }
  net::Url parts;
  return net::ParseUrl(url, parts);
}

namespace {
constexpr double kConnectSeconds = 5;    // a connection not open by then counts as dropped
constexpr double kPingSeconds = 1;
constexpr int kMaxAttempts = 30;         // about two minutes of trying: past the room's 60 s hold
// Doubles up to a ceiling of 5 s: attempts 0 to 5 give 0.25, 0.5, 1, 2, 4 and 5.
double Backoff(int attempt) { return std::min(5.0, 0.25 * std::pow(2.0, std::min(attempt, 6))); }
}  // namespace

RoomClient::RoomClient(ClientFactory factory)
    : factory_(factory ? std::move(factory) : ClientFactory([] { return net::Client::Create(); })) {}

RoomClient::~RoomClient() { Leave(); }

bool RoomClient::Open(const std::string& url, uint8_t kind) {
  net::Url parts;
  if (!net::ParseUrl(url, parts)) return false;
  url_ = firstUrl_ = url;
  kind_ = kind;
  redirects_ = attempt_ = 0;
  Connect(now_);
  return link_ != Link::Failed;
}

void RoomClient::Connect(double now) {
  if (client_) client_->Close();
  client_ = factory_();
  welcomed_ = false;
  kept_.clear();  // a new connection's first snapshot is whole
  connectAt_ = now;
  if (!client_->Open(url_)) {
    Dropped(now, client_->Error());
    return;
  }
  // Reconnecting stays set until Welcome, so Disconnected() holds through the whole retry and
  // Handle can log the return.
  if (link_ != Link::Reconnecting) link_ = Link::Connecting;
}

void RoomClient::Dropped(double now, const std::string& why) {
  if (link_ == Link::Left || link_ == Link::Failed) return;
  // attempt_ counts drops since the last Welcome or Open; if no connection has ever opened, the
  // third drop gives up instead of using all 30 tries.
  if (!everOpen_ && attempt_ >= 2) {
    // Never reached: the address is wrong or nobody serves it.
    Debug::Log("room: cannot reach " + url_ + (why.empty() ? "" : ": " + why));
    link_ = Link::Failed;
    return;
  }
  if (++attempt_ > kMaxAttempts) {
    Debug::Log("room: gave up reconnecting to " + url_);
    link_ = Link::Failed;
    return;
  }
  if (attempt_ == 1 || attempt_ % 10 == 0)
    Debug::Log("room: connection lost" + (why.empty() ? "" : " (" + why + ")") + ", attempt " + std::to_string(attempt_));
  link_ = Link::Reconnecting;
  retryAt_ = now + Backoff(attempt_ - 1);
  if (client_) client_->Close();
  client_.reset();
  // A dropped redirect goes back to where it started (the room may have moved again).
  url_ = firstUrl_;
  redirects_ = 0;
}

void RoomClient::Update(double now) {
  now_ = now;
  // Reconnecting without a client is the wait between tries; with one, the try is under way and is
  // handled below like a first connection.
  if (link_ == Link::Reconnecting && !client_) {
    if (now >= retryAt_) Connect(now);
    return;
  }
  if (!client_ || link_ == Link::Left || link_ == Link::Failed) return;
  const auto st = client_->GetState();
  if (st == net::Client::State::Connecting) {
    if (now - connectAt_ > kConnectSeconds) Dropped(now, "timed out");
    return;
  }
  if (st == net::Client::State::Closed) {
    // Messages that came before the close are still read.
    uint32_t newest = 0;
    std::vector<uint8_t> msg;
    while (client_ && client_->Receive(msg)) Handle(msg, now, newest);
    if (link_ == Link::Failed || link_ == Link::Left) return;
    // The state is asked again because a Redirect read above may have put a new client in client_,
    // which must not be dropped for the old one's close.
    if (client_ && client_->GetState() == net::Client::State::Closed) Dropped(now, client_->Error());
    return;
  }
  // connectAt_ doubles as the flag for Hello, which is sent once a connection and not every frame
  // until Welcome. token_ is 0 before the first Welcome; later it claims the old seat back.
  if (st == net::Client::State::Open && !welcomed_ && connectAt_ >= 0) {
    everOpen_ = true;
    client_->Send(Encode(Hello{kProtocolVersion, token_}));
    connectAt_ = -1;  // hello sent on this connection
  }
  uint32_t newest = 0;
  std::vector<uint8_t> msg;
  while (client_ && client_->Receive(msg)) {
    Handle(msg, now, newest);
    if (!client_) return;  // redirected or refused for good
  }
  if (newest) client_->Send(Encode(Ack{newest}));
  if (welcomed_ && (lastPing_ < 0 || now - lastPing_ >= kPingSeconds)) {
    lastPing_ = now;
    client_->Send(Encode(Ping{static_cast<uint32_t>(std::llround(now * 1000))}));
  }
}

void RoomClient::SendJoin() {
  if (client_ && welcomed_) client_->Send(Encode(Join{kind_}));
}

void RoomClient::Handle(const std::vector<uint8_t>& msg, double now, uint32_t& newest) {
  const auto type = Type(msg);
  if (!type) return;
  switch (*type) {
    case MessageType::Welcome: {
      Welcome w;
      if (!Decode(msg, w)) break;
      welcomed_ = true;
      token_ = w.token;
      code_ = w.code;
      if (link_ == Link::Reconnecting) Debug::Log("room: back in " + code_ + " after " + std::to_string(attempt_) + " attempts");
      link_ = Link::Open;
      attempt_ = 0;
      if (w.seat != kNoSeat) seat_ = w.seat;  // the token kept the seat
      else SendJoin();
      break;
    }
    case MessageType::Joined: {
      Joined j;
      if (!Decode(msg, j)) break;
      seat_ = j.seat == kNoSeat ? -1 : j.seat;
      kind_ = j.kind;
      break;
    }
    case MessageType::Refused: {
      Refused r;
      if (!Decode(msg, r)) break;
      refusal_ = r.text;
      Debug::Log("room: refused: " + r.text);
      // These reasons end the link without a retry; after others, such as a full room, the
      // connection stays.
      if (r.reason == RefusalReason::NoRoom || r.reason == RefusalReason::Version || r.reason == RefusalReason::ServerFull) {
        link_ = Link::Failed;
        client_->Close();
        client_.reset();
      }
      break;
    }
    case MessageType::RoomState: {
      RoomState s;
      if (Decode(msg, s)) state_ = std::move(s);
      break;
    }
    case MessageType::Redirect: {
      Redirect r;
      net::Url parts;
      if (!Decode(msg, r) || !net::ParseUrl(r.url, parts)) break;
      if (++redirects_ > kMaxRedirects) {
        Debug::Log("room: too many redirects, the last to " + r.url);
        link_ = Link::Failed;
        client_->Close();
        client_.reset();
        break;
      }
      Debug::Log("room: redirected to " + r.url);
      url_ = r.url;
      Connect(now);
      break;
    }
    case MessageType::Pong: {
      Pong p;
      if (!Decode(msg, p)) break;
      // The Pong returns this client's own Ping time, so the two clocks need not agree.
      const double rtt = std::max(0.0, now * 1000 - static_cast<double>(p.clientMillis));
      // The first sample is taken whole; after that, a 100 ms sample on an average of 50 gives 60.
      pingMs_ = pingMs_ < 0 ? rtt : pingMs_ * 0.8 + rtt * 0.2;
      break;
    }
    case MessageType::Snapshot: {
      const auto bytes = Online::SnapshotBytes(msg);
      uint32_t baseId = 0;
      if (!SnapshotCodec::BaseId(bytes, baseId)) break;
      const QuantisedSnapshot* base = nullptr;
      if (baseId) {
        for (const QuantisedSnapshot& k : kept_)
          if (k.id == baseId) base = &k;
        if (!base) break;  // its base is gone: a later one against a newer ack will do
      }
      QuantisedSnapshot q;
      if (!SnapshotCodec::Decode(bytes, base, q)) break;
      ++snapshots_;
      snapshotBytes_ += static_cast<long long>(msg.size());
      Snapshot s = SnapshotCodec::Dequantise(q, StageBounds{});
      // The server repeats events until they are acknowledged: with lastEvent_ at 7, a snapshot
      // holding 6, 7 and 8 adds only 8.
      for (const MatchEvent& e : s.events)
        if (e.seq > lastEvent_) {
          lastEvent_ = e.seq;
          events_.push_back(e);
        }
      newest = std::max(newest, q.id);
      // base may point into kept_, so trimming has to follow Decode; q is moved once its id has
      // been read.
      kept_.push_back(std::move(q));
      while (kept_.size() > kKeptSnapshots) kept_.pop_front();
      arrived_.push_back({now, std::move(s)});
      break;
    }
    default: break;
  }
}

void RoomClient::SendCommand(const FighterCommand& c) {
  if (!client_ || !welcomed_ || seat_ < 0) return;
  recent_.push_back(WireCommand::From(c));
  while (recent_.size() > kRepeatedCommands) recent_.pop_front();
  Commands m;
  m.seat = static_cast<uint8_t>(seat_);
  // The server counts back from newestTick: 10 with four commands covers ticks 7 to 10, and those
  // it already has are skipped.
  m.newestTick = tick_++;
  m.commands.assign(recent_.begin(), recent_.end());
  client_->Send(Encode(m));
}

void RoomClient::SetKind(uint8_t kind) {
  // Without a seat the kind is just remembered for the next Join; the server's Joined has the last
  // word.
  kind_ = kind;
  if (seat_ >= 0) SendJoin();
}

void RoomClient::StartMatch(const std::string& stage) {
  if (client_ && welcomed_) client_->Send(Encode(Start{stage}));
}

void RoomClient::Leave() {
  if (link_ == Link::Left) return;
  // Leave frees the seat at once; after a bare close the server would hold it for a rejoin.
  if (client_ && client_->GetState() == net::Client::State::Open) client_->Send(EncodeLeave());
  if (client_) client_->Close();  // after the Leave; the connection goes with this client
  link_ = Link::Left;
}

std::vector<RoomClient::Arrival> RoomClient::TakeSnapshots() { return std::exchange(arrived_, {}); }
std::vector<MatchEvent> RoomClient::TakeEvents() { return std::exchange(events_, {}); }

}  // namespace Online

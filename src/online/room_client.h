#pragma once
// A seat in a room, for the window and the page: one connection and its life (hello with the
// rejoin token, a seat of the kind asked for, redirects, reconnects with backoff), the snapshots
// read against the kept ones and acknowledged, the seat's commands each tick, a smoothed ping.
// Never blocks: Update is called once a frame with the time.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online/protocol.h"
#include "online/snapshot.h"

namespace net {
class Client;
}

namespace Online {

// "HOST:PORT/CODE" (or /new), or a ws:// or wss:// address, as the room's address; false if not one.
bool RoomUrl(const std::string& target, std::string& url);

class RoomClient {
 public:
  using ClientFactory = std::function<std::unique_ptr<net::Client>()>;
  enum class Link { Idle, Connecting, Open, Reconnecting, Failed, Left };

  static constexpr int kMaxRedirects = 3;
  static constexpr int kKeptSnapshots = 40;  // what a delta may be taken against
  static constexpr int kRepeatedCommands = 4;

  explicit RoomClient(ClientFactory factory = {});
  ~RoomClient();

  // Starts connecting; the seat asked for is of `kind` (kAnyKind: the room's pick).
  bool Open(const std::string& url, uint8_t kind = kAnyKind);
  // Reads what arrived, acknowledges the newest snapshot, pings, reconnects. `now` in seconds.
  void Update(double now);
  // The seat's command of this tick (sent with the last few before it); nothing while unseated.
  void SendCommand(const FighterCommand& c);
  // A new kind: sent at once while seated (the room takes it while no match runs).
  void SetKind(uint8_t kind);
  void StartMatch(const std::string& stage);
  // Gives the seat up and closes.
  void Leave();

  Link link() const { return link_; }
  bool Disconnected() const { return link_ == Link::Reconnecting; }
  int ReconnectAttempt() const { return attempt_; }
  const std::string& Code() const { return code_; }
  int Seat() const { return seat_; }
  uint8_t Kind() const { return kind_; }
  bool IsCreator() const { return state_ && seat_ >= 0 && state_->creatorSeat == seat_; }
  const std::optional<RoomState>& State() const { return state_; }
  const std::string& Url() const { return url_; }
  const std::string& LastRefusal() const { return refusal_; }
  double PingMs() const { return pingMs_; }  // smoothed; negative before the first pong
  uint32_t Tick() const { return tick_; }
  long long SnapshotsRead() const { return snapshots_; }
  long long SnapshotBytes() const { return snapshotBytes_; }

  // Snapshots read since the last call, oldest first, with the time each arrived.
  struct Arrival {
    double at = 0;
    Snapshot snapshot;
  };
  std::vector<Arrival> TakeSnapshots();
  // Events not seen before (each once, in the room's order).
  std::vector<MatchEvent> TakeEvents();

 private:
  void Connect(double now);
  void Dropped(double now, const std::string& why);
  void Handle(const std::vector<uint8_t>& msg, double now, uint32_t& newest);
  void SendJoin();

  ClientFactory factory_;
  std::unique_ptr<net::Client> client_;
  Link link_ = Link::Idle;
  std::string url_, firstUrl_, code_, refusal_;
  uint64_t token_ = 0;
  int seat_ = -1;
  uint8_t kind_ = kAnyKind;
  bool welcomed_ = false, everOpen_ = false;
  int redirects_ = 0, attempt_ = 0;
  double now_ = 0, connectAt_ = 0, retryAt_ = 0, lastPing_ = -1, pingMs_ = -1;
  std::optional<RoomState> state_;
  std::deque<QuantisedSnapshot> kept_;
  std::deque<WireCommand> recent_;
  uint32_t tick_ = 0, lastEvent_ = 0;
  long long snapshots_ = 0, snapshotBytes_ = 0;
  std::vector<Arrival> arrived_;
  std::vector<MatchEvent> events_;
};

}  // namespace Online

#pragma once
// The server's rooms: created and joined by code, four seats for humans, each room on one
// worker thread with its own 1/60 s tick. Everything a client sends is checked here; a refusal
// is a log line (counted when it repeats), and no message can stop a room or another client.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "online/protocol.h"
#include "online/snapshot.h"
#include "platform/net/net.h"

namespace Online {

// The match a room runs. The room owns it and calls it on the room's thread only.
class RoomMatch {
 public:
  virtual ~RoomMatch() = default;
  // A human takes the seat (with a kind) or leaves it to the AI, at once.
  virtual void SetHuman(int seat, bool human, uint8_t kind) = 0;
  // A seat's commands in tick order, each once.
  virtual void Command(int seat, const FighterCommand& command) = 0;
  virtual void Tick() = 0;  // one 1/60 s tick
  // The state to send (events: the ones since the last call, unnumbered; the room numbers them).
  virtual void TakeSnapshot(Snapshot& out) = 0;
  virtual StageBounds Bounds() const = 0;
};

struct RoomServerConfig {
  double seatKeepSeconds = 60;    // a dropped human's seat waits this long for a rejoin
  double emptyRoomSeconds = 60;   // a room with nobody in it or waiting closes after this
  double helloSeconds = 5;        // a connection must say hello by then
  double idleSeconds = 15;        // and send something at least this often after
  int maxRooms = 256;
  int snapshotEveryTicks = 2;     // 30 Hz
  double tickSeconds = 1.0 / 60.0;  // shorter only to play matches faster than real time (tests)
  // Commands: new ticks per second with a burst (browsers' timers run at about 62 Hz).
  double commandRate = 66, commandBurst = 30;
  // Messages of any kind per second with a burst: commands, acks and pings together.
  double messageRate = 150, messageBurst = 100;
  int maxBadMessages = 20;        // malformed or impossible ones; then the connection is closed
  // Makes a room's match; empty: rooms without a match (seats and messages only).
  std::function<std::unique_ptr<RoomMatch>(const std::string& code)> makeMatch;
};

class RoomServer final : public net::Handler {
 public:
  explicit RoomServer(RoomServerConfig config = {});
  ~RoomServer() override;
  bool Start(const net::ServerConfig& net, std::string& error);
  void Stop();
  uint16_t Port() const { return server_.Port(); }
  int Workers() const { return server_.Workers(); }
  int Rooms() const;

  int Route(const net::Upgrade& upgrade) override;
  void OnOpen(const net::PeerPtr& peer) override;
  void OnMessage(const net::PeerPtr& peer, std::span<const uint8_t> message) override;
  void OnClose(const net::PeerPtr& peer) override;

  struct Room;
  struct WorkerRooms;

 private:
  std::shared_ptr<Room> OpenRoom(WorkerRooms& w, int worker, const net::PeerPtr& first);
  void CloseRoom(WorkerRooms& w, Room& room);
  bool TickRoom(int worker, const std::string& code);
  uint64_t NewToken();

  RoomServerConfig cfg_;
  net::Server server_;
  std::vector<std::unique_ptr<WorkerRooms>> workers_;
  mutable std::mutex registryMutex_;
  std::unordered_map<std::string, int> registry_;  // code -> worker
  std::vector<int> roomsPerWorker_;
  std::mutex tokenMutex_;
  uint64_t tokenState_ = 0;
};

}  // namespace Online

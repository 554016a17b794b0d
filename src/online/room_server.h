#pragma once
// The server's rooms: created and joined by code, four seats for humans, each room on one
// worker thread, ticked every 1/60 s together with that worker's other rooms. Everything a
// client sends is checked here; a refusal is a log line (counted when it repeats), and no message
// can stop a room or another client.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "online/protocol.h"
#include "online/registry.h"
#include "online/snapshot.h"
#include "platform/net/net.h"

namespace Online {

// What a room's match starts with: the stage, and each seat's kind where a human holds it.
struct MatchStart {
  std::string stage;
  int number = 1;                // the room's first match, second, ...
  int kinds[kMaxSeats] = {-1, -1, -1, -1};  // -1: an AI fighter
};

// How a room's match ended: finished with a champion (a human's seat, or -1 for an AI fighter)
// and its summary (JSON text), or stopped without one.
struct MatchEnd {
  bool finished = false;
  int championSeat = -1;
  std::string summary;
};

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
  // True once when the match is over, after every snapshot that carried its events was taken.
  virtual bool TakeEnd(MatchEnd&) { return false; }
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
  // The stages a creator's Start may name.
  std::vector<std::string> stages;
  // Makes a room's match when it starts; null (or empty) and the room stays between matches.
  std::function<std::unique_ptr<RoomMatch>(const std::string& code, const MatchStart& start)> makeMatch;
  // Non-empty: a room starts its first match on this stage by itself once autoStartHumans have
  // sat, or autoStartTicks after the first did (tests, a headless server's report).
  std::string autoStartStage;
  int autoStartHumans = 1;
  uint32_t autoStartTicks = 600;
  // Heard on the room's thread when one of its matches ends.
  std::function<void(const std::string& code, const MatchStart& start, const MatchEnd& end)> onMatchEnd;
  // Rooms across processes (online/registry.h); all empty: this process's rooms only. Each
  // calls `done` once, from any thread. A new room (`hereOnly`: the client was sent here to
  // open one; `hereOk`: this process can take one now), and a code this process does not hold.
  std::function<void(bool hereOnly, bool hereOk, PlacementDone done)> placeRoom;
  std::function<void(const std::string& code, PlacementDone done)> findRoom;
  std::function<void(const std::string& code)> roomClosed;
  std::function<bool()> canOpenRooms;  // false: new rooms are refused (the registry is away)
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
  // No new rooms from now (they go to another process or are refused); a room closes as soon as
  // nobody is in it or waiting to rejoin.
  void Drain();
  bool Draining() const { return draining_; }
  // Ends every room now, telling its clients `text` (a server that stops with rooms open).
  void CloseRooms(const std::string& text);

  int Route(const net::Upgrade& upgrade) override;
  void OnOpen(const net::PeerPtr& peer) override;
  void OnMessage(const net::PeerPtr& peer, std::span<const uint8_t> message) override;
  void OnClose(const net::PeerPtr& peer) override;
  bool HttpGet(const std::string& path, int& status, std::string& body) override;  // /healthz

  struct Room;
  struct WorkerRooms;

 private:
  std::shared_ptr<Room> OpenRoom(WorkerRooms& w, int worker, const net::PeerPtr& first,
                                 const std::string& claimed = "");
  void AddClient(WorkerRooms& w, const std::shared_ptr<Room>& room, const net::PeerPtr& peer);
  bool CanOpenHere() const;
  void AskRegistry(const net::PeerPtr& peer, const std::string& code);
  void Placed(const net::PeerPtr& peer, const Placement& p);
  void CloseRoom(WorkerRooms& w, Room& room);
  bool TickWorker(int worker);  // false once the worker has no rooms: its timer stops
  void TickRoom(WorkerRooms& w, Room& room);
  // The room's next match on `stage` with the humans seated now; false when it could not start.
  bool StartMatch(Room& room, const std::string& stage, const std::string& by);
  void EndMatch(Room& room, const MatchEnd& end);
  uint64_t NewToken();

  RoomServerConfig cfg_;
  net::Server server_;
  std::vector<std::unique_ptr<WorkerRooms>> workers_;
  mutable std::mutex registryMutex_;
  std::unordered_map<std::string, int> registry_;  // code -> worker
  std::vector<int> roomsPerWorker_;
  std::mutex tokenMutex_;
  uint64_t tokenState_ = 0;
  std::atomic<bool> draining_{false};
  // Open while the server runs: the registry's answers reach a worker only through it.
  struct Gate {
    std::mutex mutex;
    bool open = false;
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

}  // namespace Online

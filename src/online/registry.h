#pragma once
// Rooms across server processes, in Redis. Each process keeps an entry (its address, free rooms,
// versions, state) that lives a few seconds and is renewed, and one key a room, room:CODE -> its
// address, renewed with it: a process that dies is gone from the registry, rooms and all, within
// the time to live. Every Redis call runs on the registry's own thread with bounded timeouts;
// callers queue a question and hear the answer later, so a room's tick never waits for Redis.
#include <functional>
#include <memory>
#include <string>

namespace Online {

// Where a new room goes, or where a code's room lives.
struct Placement {
  enum class Kind { Here, Elsewhere, NoRoom, Unavailable };
  Kind kind = Kind::Unavailable;
  std::string code;  // Here: the code claimed for the new room
  std::string url;   // Elsewhere: the address to open instead (ws:// or wss://, with its path)
  std::string text;  // NoRoom, Unavailable: what the client is told
};
using PlacementDone = std::function<void(const Placement&)>;

// The path a redirect for a new room points at: open one on this process, without looking for
// a better one (that was done by the process that sent the client).
inline constexpr const char* kOpenRoomHerePath = "/r/open";

struct RegistryConfig {
  std::string host = "127.0.0.1";
  int port = 6379;
  int capacity = 256;            // rooms this process holds at most
  int protocol = 0;              // the room protocol's version: processes of another are not chosen
  std::string version;           // the game's version, in the entry for whoever looks
  double renewSeconds = 2, ttlSeconds = 6;
  double timeoutSeconds = 0.5;   // one connect or one command
};

// "redis://HOST:PORT" (the port defaults to 6379). False for anything else.
bool ParseRedisUrl(const std::string& text, std::string& host, int& port);

class Registry {
 public:
  explicit Registry(RegistryConfig config);
  ~Registry();  // Stop()
  // `publicUrl`: ws://HOST:PORT (or wss://) where clients reach this process. Starts the thread,
  // which connects, registers and renews by itself, reconnecting with backoff.
  void Start(const std::string& publicUrl);
  // Removes this process's entry and its rooms' keys (within the timeout) and ends the thread;
  // questions still queued are answered Unavailable.
  void Stop();
  bool Up() const;  // the last call to Redis went through
  void SetDraining(bool draining);  // the entry says so: other processes send no new rooms here
  // A new room: here (a fresh code claimed) when this process has the most free rooms or
  // `hereOnly`, else the address of the process that has. `hereOk`: this process can take one.
  void PlaceNewRoom(bool hereOnly, bool hereOk, PlacementDone done);
  // Where the room with `code` lives (this process has no such room itself).
  void FindRoom(const std::string& code, PlacementDone done);
  void RoomClosed(const std::string& code);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace Online

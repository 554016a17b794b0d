#pragma once
// The network transport: binary WebSocket messages, a server that also serves the page's files,
// and a client for the desktop (a native socket) and the page (the browser's WebSocket). Nothing
// here knows the game's messages; the server's policy (sizes, origins, connections per address,
// idle times) is the transport's, the rest is the caller's.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace net {

using Bytes = std::vector<uint8_t>;

// One WebSocket peer of the server. Send and Close may be called from any thread.
class Peer {
 public:
  virtual ~Peer() = default;
  virtual uint64_t Id() const = 0;           // unique for the server's life
  virtual const std::string& Address() const = 0;  // the remote IP, for logs and limits
  virtual const std::string& Path() const = 0;     // the upgrade's path, "/r/CODE"
  virtual int Worker() const = 0;                  // the worker the handler hears it on
  // Queues a binary message. False (and nothing queued) when the peer is closed or its backlog
  // is over the server's limit: a slow reader then misses messages instead of growing memory.
  virtual bool Send(std::span<const uint8_t> message) = 0;
  // Ends the connection (a WebSocket close with the reason), after what is queued.
  virtual void Close(const std::string& reason) = 0;
};
using PeerPtr = std::shared_ptr<Peer>;

// What a WebSocket upgrade asks for, before it is accepted.
struct Upgrade {
  std::string path;     // the request target without its query
  std::string origin;   // empty when the client sent none (native clients)
  std::string address;
};

// The caller's side of the server. Route runs on a connection's thread; the other three run on
// the worker Route chose, in the order things happened on that connection.
class Handler {
 public:
  virtual ~Handler() = default;
  // The worker that will hear this peer, or -1 to refuse the upgrade (404).
  virtual int Route(const Upgrade& upgrade) = 0;
  virtual void OnOpen(const PeerPtr& peer) = 0;
  virtual void OnMessage(const PeerPtr& peer, std::span<const uint8_t> message) = 0;
  virtual void OnClose(const PeerPtr& peer) = 0;
  // A GET or HEAD the handler answers itself (a health check), before the page's files; on the
  // connection's thread. False: not one of its paths.
  virtual bool HttpGet(const std::string& path, int& status, std::string& body) { return false; }
};

struct ServerConfig {
  std::string host = "127.0.0.1";
  uint16_t port = 8018;            // 0: any free port (see Server::Port)
  std::string webRoot;             // folder of the page's files; empty: no files served
  // Allowed Origin headers besides the server's own (http://host:port, and for a loopback host
  // its other loopback names); a request without one passes (native clients send none).
  std::vector<std::string> origins;
  int workers = 0;                 // 0: one per core this process may run on (UsableCores)
  size_t maxMessageBytes = 4096;   // larger messages close the connection
  size_t maxBacklogBytes = 256 * 1024;
  int maxConnectionsPerAddress = 8;
  double requestSeconds = 10;      // an HTTP request or WebSocket handshake must be done by then
  double pingSeconds = 20;         // a WebSocket peer that answers no ping this long is closed
  std::string certFile, keyFile;   // PEM files; both set: https and wss only
};

class Server {
 public:
  Server();
  ~Server();  // stops
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  // Listens and starts the workers. False with `error` set when it cannot.
  bool Start(const ServerConfig& config, Handler& handler, std::string& error);
  void Stop();  // closes every connection and joins the workers; the handler hears no more
  uint16_t Port() const;
  int Workers() const;
  // Runs `fn` on a worker's thread.
  void Post(int worker, std::function<void()> fn);
  // Runs `fn` on a worker every `seconds` (first after one period) until it returns false.
  void Every(int worker, double seconds, std::function<bool()> fn);
  // Logs one line; safe from any thread.
  static void Log(const std::string& line);
  // A copy of the debug log taken under the same lock (for tests watching a running server).
  static std::vector<std::string> LogCopy();

  struct Impl;  // the transport's own; public so its sessions can name it

 private:
  std::unique_ptr<Impl> impl_;
};

// A WebSocket client. Never blocks: messages arrive in a queue that Receive drains, so a game
// loop polls it once a frame.
class Client {
 public:
  enum class State { Idle, Connecting, Open, Closed };
  virtual ~Client() = default;
  // The native client on the desktop, the browser's WebSocket in the page.
  static std::unique_ptr<Client> Create();
  // "ws://host:port/path" or "wss://...". The native client sends `origin` as the Origin header
  // and trusts the system's certificates plus those in `trustFile` (PEM); the browser sends its
  // own origin and trusts what the browser trusts.
  virtual bool Open(const std::string& url, const std::string& origin = "", const std::string& trustFile = "") = 0;
  virtual State GetState() const = 0;
  virtual bool Send(std::span<const uint8_t> message) = 0;
  virtual bool Receive(Bytes& message) = 0;  // false when nothing is waiting
  virtual void Close() = 0;
  virtual std::string Error() const = 0;  // why it closed, empty if it closed cleanly
};

// The cores this process may run on: its CPU affinity where the system tells it (a server pinned
// with taskset to one core runs one worker), else the hardware's threads; at least 1.
int UsableCores();

// "ws://host:port/path" in parts; false for anything else.
struct Url {
  bool secure = false;
  std::string host;
  uint16_t port = 0;
  std::string path;
};
bool ParseUrl(const std::string& text, Url& out);
// "host:port", an IPv6 host in brackets.
std::string HostPort(const std::string& host, int port);

}  // namespace net

// The desktop's transport on Boost.Beast and Asio: the server (page files and WebSocket rooms)
// and the native client. Beast is heavy to compile, so it lives in this one file.
#ifndef __EMSCRIPTEN__
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#if defined(__linux__)
#include <sched.h>
#endif

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/debug.h"
#include "platform/net/net.h"
#include "platform/net/static_files.h"

namespace net {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;
using Plain = beast::tcp_stream;
using Tls = beast::ssl_stream<beast::tcp_stream>;

namespace {
// Shared by Log and LogCopy, because the worker threads log on their own and Debug's lines would
// otherwise be appended and copied at the same time.
std::mutex g_logMutex;

// Settings are fractional seconds while the timers take whole clock ticks: 0.05 becomes 50 ms, and
// anything finer than a tick is cut off.
std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

// One thread and the context it runs. Everything posted to a worker runs one at a time on that
// thread, and this is what lets session and room state go without locks.
struct Worker {
  asio::io_context ioc{1};
  // Keeps run() from returning while nothing is pending; without it a worker with no connections
  // yet would end its thread at once. Stop releases it.
  asio::executor_work_guard<asio::io_context::executor_type> guard{ioc.get_executor()};
  std::thread thread;
};

// Messages a peer has sent that its room has not handled yet; past this the peer is not read
// until the room catches up, so a flood fills the sender's socket, not the server's memory.
constexpr int kMaxPendingMessages = 64;
}  // namespace

void Server::Log(const std::string& line) {
  std::lock_guard lock(g_logMutex);
  Debug::Log(line);
}

// The result is built while the lock is still held, so the caller gets a list that later calls to
// Log do not touch.
std::vector<std::string> Server::LogCopy() {
  std::lock_guard lock(g_logMutex);
  return Debug::Lines();
}

// What the sessions reach through a raw pointer. It has to outlive every session and AddressSlot,
// so Stop destroys the workers, and with them the sessions, before an Impl is replaced.
struct Server::Impl {
  ServerConfig cfg;
  // Not owned: the handler must stay alive until Stop has joined the threads.
  Handler* handler = nullptr;
  std::filesystem::path root;  // canonical; empty serves no files
  std::vector<std::unique_ptr<Worker>> workers;
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::ssl::context> tls;  // set: every connection is https / wss
  uint16_t port = 0;
  // Counts up for the round robin in Accept; the remainder by the number of workers picks one.
  std::atomic<size_t> nextWorker{0};
  // Peer ids start at 1 and are shared by all workers, hence the atomic: two upgrades on different
  // threads still get different ids.
  std::atomic<uint64_t> nextId{1};
  // Guards perAddress. Admit runs on the acceptor's thread, Release on whichever thread lets go of
  // the last reference to a slot.
  std::mutex addressMutex;
  std::map<std::string, int> perAddress;
  bool running = false;

  void Accept();
  // Counts a connection from `address`; false when it already has its share.
  bool Admit(const std::string& address) {
    std::lock_guard lock(addressMutex);
    // A new address starts at 0. With a limit of 2, the first two connections raise the count to 1
    // and 2, and the third finds 2 >= 2 and is refused without being counted. Each true must be
    // matched by one Release, which AddressSlot takes care of.
    int& n = perAddress[address];
    if (n >= cfg.maxConnectionsPerAddress) return false;
    ++n;
    return true;
  }
  void Release(const std::string& address) {
    std::lock_guard lock(addressMutex);
    auto it = perAddress.find(address);
    // The entry goes when its last connection does, so the map does not grow with every address
    // ever seen.
    if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
  }
  bool OriginAllowed(const std::string& origin) const {
    // A request without an Origin header passes: the native client sends none when it is given an
    // empty origin. Otherwise the text must match a listed origin exactly, scheme and port
    // included.
    if (origin.empty()) return true;
    for (const std::string& o : cfg.origins)
      if (o == origin) return true;
    return false;
  }
};

namespace {
// Holds one of an address's connection slots for as long as a session of it lives.
struct AddressSlot {
  Server::Impl* impl;
  std::string address;
  AddressSlot(Server::Impl* i, std::string a) : impl(i), address(std::move(a)) {}
  // Runs when the last shared_ptr to the slot goes. The slot travels from Accept to the
  // HttpSession and on to the WsSession, so an upgrade neither frees nor counts the connection
  // again.
  ~AddressSlot() { impl->Release(address); }
  AddressSlot(const AddressSlot&) = delete;
  AddressSlot& operator=(const AddressSlot&) = delete;
};

// The part of a WebSocket session its handle talks to, whatever the stream under it.
class WsSessionBase {
 public:
  virtual ~WsSessionBase() = default;
  virtual bool Send(std::span<const uint8_t> message) = 0;
  virtual void Close(const std::string& reason) = 0;
};

// What the handler holds: it does not keep the connection alive, and works after it is gone.
class PeerHandle final : public Peer {
 public:
  PeerHandle(uint64_t id, std::string address, std::string path, int worker, std::weak_ptr<WsSessionBase> session)
      : id_(id), address_(std::move(address)), path_(std::move(path)), worker_(worker), session_(std::move(session)) {}
  uint64_t Id() const override { return id_; }
  const std::string& Address() const override { return address_; }
  const std::string& Path() const override { return path_; }
  int Worker() const override { return worker_; }
  bool Send(std::span<const uint8_t> message) override;
  void Close(const std::string& reason) override;

 private:
  uint64_t id_;
  std::string address_, path_;
  int worker_;
  // Weak on purpose: the session owns its handle through peer_, so a strong pointer back would
  // keep both alive for good.
  std::weak_ptr<WsSessionBase> session_;
};

// The socket lives on the worker that accepted it, the room on worker_, and these may be different
// threads. Session state is touched on the socket's thread; events go to the room by posts, and
// Send and Close post back. The lambdas of pending operations hold the session, so it is destroyed
// when none is left.
template <class Stream>
class WsSession final : public WsSessionBase, public std::enable_shared_from_this<WsSession<Stream>> {
  using std::enable_shared_from_this<WsSession<Stream>>::shared_from_this;
  using std::enable_shared_from_this<WsSession<Stream>>::weak_from_this;

 public:
  WsSession(Server::Impl* impl, Stream&& stream, std::shared_ptr<AddressSlot> slot, int worker, std::string path)
      : impl_(impl), ws_(std::move(stream)), slot_(std::move(slot)), worker_(worker), path_(std::move(path)) {}

  // Call once, on an object already held by a shared_ptr: both the handle and the callback are
  // made from it.
  void Run(http::request<http::string_body> req) {
    // The TCP stream still has the deadline HttpSession::Read set; left on, it would cut the
    // WebSocket off after requestSeconds.
    beast::get_lowest_layer(ws_).expires_never();  // the stream's own timeouts from here
    websocket::stream_base::timeout t{};
    t.handshake_timeout = Seconds(impl_->cfg.requestSeconds);
    // With keep-alive pings on, Beast pings after half this time without traffic and drops the
    // connection after all of it. At 20 seconds, a silent peer is pinged at 10 and gone at 20.
    t.idle_timeout = Seconds(impl_->cfg.pingSeconds);
    t.keep_alive_pings = true;
    ws_.set_option(t);
    ws_.read_message_max(impl_->cfg.maxMessageBytes);
    ws_.binary(true);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "ragbrawl"); }));
    peer_ = std::make_shared<PeerHandle>(impl_->nextId++, slot_->address, path_, worker_, weak_from_this());
    ws_.async_accept(req, [self = shared_from_this()](error_code ec) { self->OnAccept(ec); });
  }

  // Callable from the room's thread: it touches just the two atomics and posts the rest. True
  // means queued, not delivered.
  bool Send(std::span<const uint8_t> message) override {
    if (closed_.load()) return false;
    // The bytes are reserved first and given back when they do not fit, so two threads sending at
    // once cannot both take the last room. With a limit of 1000 and 900 waiting, 200 more make
    // 1100: refused, and the count returns to 900. WriteNext gives bytes back once they are
    // written.
    const size_t before = backlog_.fetch_add(message.size());
    if (before + message.size() > impl_->cfg.maxBacklogBytes) {
      backlog_.fetch_sub(message.size());
      return false;
    }
    // The caller's span may be gone before the write ends, so the message is copied into a buffer
    // the queue shares.
    auto bytes = std::make_shared<Bytes>(message.begin(), message.end());
    asio::post(ws_.get_executor(), [self = shared_from_this(), bytes] {
      self->queue_.push_back(bytes);
      // A write in progress calls WriteNext itself when it completes; starting another here would
      // put two writes on the stream at once, which Beast forbids.
      if (!self->writing_) self->WriteNext();
    });
    return true;
  }

  // Messages queued earlier still go out first: WriteNext comes to the close frame when the queue
  // is empty.
  void Close(const std::string& reason) override {
    asio::post(ws_.get_executor(), [self = shared_from_this(), reason] {
      self->closeReason_ = reason.substr(0, 120);  // a close frame's reason is at most 123 bytes
      self->closing_ = true;
      if (!self->writing_) self->WriteNext();
    });
  }

 private:
  void OnAccept(error_code ec) {
    if (ec) {
      Server::Log("net: WebSocket handshake with " + slot_->address + " failed: " + ec.message());
      // Set directly rather than through Closed: the handler never heard OnOpen for this peer, so
      // it must not hear OnClose.
      closed_ = true;
      return;
    }
    // Set before anything is posted or read, since Closed and the close frame both depend on it.
    open_ = true;
    ToHandler([](Handler& h, const PeerPtr& p) { h.OnOpen(p); });
    Read();
  }

  template <class F>
  void ToHandler(F&& f) {
    // Runs f on the room's worker. A session's events are posted from one thread to one context,
    // so the room sees OnOpen, then the messages in order, then OnClose. The lambda holds the
    // handle, not the session.
    asio::post(impl_->workers[worker_]->ioc, [h = impl_->handler, p = peer_, f = std::forward<F>(f)] { f(*h, p); });
  }

  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(error_code ec) {
    if (ec) {
      if (ec == websocket::error::message_too_big)
        Server::Log("net: refused a message over " + std::to_string(impl_->cfg.maxMessageBytes) + " bytes from " +
                    slot_->address + " (closed)");
      Closed();
      return;
    }
    if (!ws_.got_binary()) {
      Server::Log("net: refused a text message from " + slot_->address + " (binary only)");
      // async_read appends to the buffer, so a skipped message has to be taken out or it would
      // become the start of the next one.
      buffer_.consume(buffer_.size());
      Read();
      return;
    }
    auto bytes = std::make_shared<Bytes>(buffer_.size());
    asio::buffer_copy(asio::buffer(*bytes), buffer_.data());
    buffer_.consume(buffer_.size());
    // Counted here and uncounted by Handled, which is posted back to this thread after the room's
    // OnMessage; that is why a plain int will do.
    ++pending_;
    // The session is held weakly here, so messages waiting for a slow room do not keep a dead
    // connection and its address slot.
    asio::post(impl_->workers[worker_]->ioc, [h = impl_->handler, p = peer_, bytes, weak = weak_from_this()] {
      h->OnMessage(p, *bytes);
      if (auto self = weak.lock()) asio::post(self->ws_.get_executor(), [self] { self->Handled(); });
    });
    if (pending_ < kMaxPendingMessages) Read();
    else WaitForRoom();
  }

  void Handled() { --pending_; }

  // Reading stops until the room has caught up. The timer is the session's pending operation
  // meanwhile: what keeps it alive, as a read would.
  void WaitForRoom() {
    resume_.expires_after(std::chrono::milliseconds(5));
    resume_.async_wait([self = shared_from_this()](error_code ec) {
      if (ec || self->closed_) return;
      // Reading stops at 64 waiting messages and resumes at 32, not at 63, so a room that lags
      // does not switch it on and off with each message. Until then the count is looked at every 5
      // ms.
      if (self->pending_ <= kMaxPendingMessages / 2) self->Read();
      else self->WaitForRoom();
    });
  }

  // The one place that starts writes and the close. Call it on the socket's thread with writing_
  // false. It sends the front message and calls itself on completion until the queue is empty.
  void WriteNext() {
    if (!queue_.empty()) {
      writing_ = true;
      ws_.async_write(asio::buffer(*queue_.front()), [self = shared_from_this()](error_code ec, size_t) {
        // The buffer stays at the front of the queue until here because async_write refers to its
        // memory without copying it.
        self->backlog_.fetch_sub(self->queue_.front()->size());
        self->queue_.pop_front();
        self->writing_ = false;
        if (ec) {
          self->Closed();
          return;
        }
        self->WriteNext();
      });
      return;
    }
    if (closing_ && !closeSent_ && open_ && !closed_) {
      closeSent_ = true;
      // The close counts as a write, so a Send that arrives meanwhile queues its message and does
      // not start one beside it.
      writing_ = true;
      ws_.async_close(websocket::close_reason(websocket::close_code::policy_error, closeReason_),
                      [self = shared_from_this()](error_code) { self->writing_ = false; });
    }
  }

  void Closed() {
    // A read and a write can both fail on the same broken connection; the exchange lets the first
    // through, so OnClose is posted once.
    if (closed_.exchange(true)) return;
    if (open_) ToHandler([](Handler& h, const PeerPtr& p) { h.OnClose(p); });
  }

  Server::Impl* impl_;
  // Declared before resume_, which takes its executor from it when constructed.
  websocket::stream<Stream> ws_;
  std::shared_ptr<AddressSlot> slot_;
  int worker_;
  std::string path_;
  std::shared_ptr<PeerHandle> peer_;
  beast::flat_buffer buffer_;
  std::deque<std::shared_ptr<Bytes>> queue_;
  // This and closed_ are atomic because Send reads them from other threads; the queue, the flags
  // and pending_ below belong to the socket's thread.
  std::atomic<size_t> backlog_{0};
  std::atomic<bool> closed_{false};
  asio::steady_timer resume_{ws_.get_executor()};
  bool open_ = false, writing_ = false, closing_ = false, closeSent_ = false;
  int pending_ = 0;
  std::string closeReason_;
};

bool PeerHandle::Send(std::span<const uint8_t> message) {
  // The lock keeps the session alive for the length of the call. Once the session is gone, Send
  // returns false and Close does nothing.
  auto s = session_.lock();
  return s && s->Send(message);
}
void PeerHandle::Close(const std::string& reason) {
  if (auto s = session_.lock()) s->Close(reason);
}

// Ends the sending side of a connection after a response that closes it.
void EndSending(Plain& s) {
  error_code ec;
  s.socket().shutdown(tcp::socket::shutdown_send, ec);
}
template <class Self>
void EndSending(Tls& s, Self self) {
  // A TLS goodbye waits for the other side's answer, which may never come; after two seconds the
  // stream gives up. The captured self keeps the stream alive until then.
  beast::get_lowest_layer(s).expires_after(std::chrono::seconds(2));
  s.async_shutdown([self](error_code) {});
}

// One connection until it upgrades: page files, keep-alive, then maybe a WebSocket.
template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
  using std::enable_shared_from_this<HttpSession<Stream>>::shared_from_this;

 public:
  HttpSession(Server::Impl* impl, Stream&& stream, std::shared_ptr<AddressSlot> slot)
      : impl_(impl), stream_(std::move(stream)), slot_(std::move(slot)) {}

  // Starts one request. A parser serves a single message, so each gets a new one, while buffer_
  // stays: it may already hold the start of the next request. The deadline also ends a kept-alive
  // connection that asks for nothing more.
  void Read() {
    parser_.emplace();
    parser_->header_limit(8 * 1024);
    parser_->body_limit(4 * 1024);
    beast::get_lowest_layer(stream_).expires_after(Seconds(impl_->cfg.requestSeconds));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](error_code ec, size_t) { self->OnRead(ec); });
  }

 private:
  void OnRead(error_code ec) {
    if (ec == http::error::end_of_stream) return Shutdown();
    // Returning without starting another operation lets go of the last reference to the session,
    // which closes the socket and frees the address slot.
    if (ec) {
      if (ec == beast::error::timeout)
        Server::Log("net: closed a connection from " + slot_->address + " that sent no whole request in time");
      else if (ec != asio::error::operation_aborted && ec != asio::error::connection_reset)
        Server::Log("net: refused a bad request from " + slot_->address + ": " + ec.message());
      return;
    }
    http::request<http::string_body> req = parser_->release();
    const std::string target(req.target());
    // Handler and rooms see the path without query or fragment: "/a.js?v=2" becomes "/a.js". With
    // neither present, the search gives npos and the whole target is kept.
    const std::string path = target.substr(0, target.find_first_of("?#"));
    if (websocket::is_upgrade(req)) return Upgrade(std::move(req), path);
    if (req.method() != http::verb::get && req.method() != http::verb::head)
      return Reply(req, http::status::method_not_allowed, "only GET and HEAD\n");
    int status = 0;
    std::string answer;
    // The handler is asked before the page folder, so its answers hide files of the same name. The
    // call is made on the connection's thread, not a room's, and several workers may make it at
    // once.
    if (impl_->handler->HttpGet(path, status, answer)) return Reply(req, static_cast<http::status>(status), answer);
    if (impl_->root.empty()) return Reply(req, http::status::not_found, "no page here\n");
    std::string why;
    const std::filesystem::path file = ResolveStaticFile(impl_->root, target, why);
    if (file.empty()) {
      Server::Log("net: " + slot_->address + " asked for \"" + target.substr(0, 200) + "\": " + why);
      return Reply(req, http::status::not_found, "not found\n");
    }
    http::file_body::value_type body;
    body.open(file.c_str(), beast::file_mode::scan, ec);
    if (ec) return Reply(req, http::status::not_found, "not found\n");
    // Read before the body is moved into the response below. HEAD sends the same length with no
    // content.
    const auto size = body.size();
    if (req.method() == http::verb::head) {
      auto res = std::make_shared<http::response<http::empty_body>>(http::status::ok, req.version());
      Headers(*res, req, MimeType(file));
      res->content_length(size);
      return Write(res);
    }
    auto res = std::make_shared<http::response<http::file_body>>(
        std::piecewise_construct, std::make_tuple(std::move(body)), std::make_tuple(http::status::ok, req.version()));
    Headers(*res, req, MimeType(file));
    res->content_length(size);
    Write(res);
  }

  void Upgrade(http::request<http::string_body> req, const std::string& path) {
    net::Upgrade up{path, std::string(req[http::field::origin]), slot_->address};
    if (!impl_->OriginAllowed(up.origin)) {
      Server::Log("net: refused a WebSocket from " + up.address + ": origin \"" + up.origin.substr(0, 200) +
                  "\" is not on the list");
      return Reply(req, http::status::forbidden, "origin not allowed\n", false);
    }
    // The room's worker is chosen here but the socket stays where it was accepted. A number
    // outside the workers, such as -1, means no room.
    const int worker = impl_->handler->Route(up);
    if (worker < 0 || worker >= static_cast<int>(impl_->workers.size()))
      return Reply(req, http::status::not_found, "no such room\n", false);
    // Stream and slot are moved out, so this HttpSession must not read, write or reply after this
    // line; it ends when the running callback returns.
    std::make_shared<WsSession<Stream>>(impl_, std::move(stream_), std::move(slot_), worker, path)->Run(std::move(req));
  }

  template <class Res>
  void Headers(Res& res, const http::request<http::string_body>& req, const char* type) {
    res.set(http::field::server, "ragbrawl");
    res.set(http::field::content_type, type);
    res.set(http::field::cache_control, "no-cache");
    res.set("X-Content-Type-Options", "nosniff");
    // Follows the client's wish and HTTP version; Write looks at it to decide between the next
    // request and Shutdown.
    res.keep_alive(req.keep_alive());
  }

  void Reply(const http::request<http::string_body>& req, http::status status, std::string_view text,
             bool keepAlive = true) {
    auto res = std::make_shared<http::response<http::string_body>>(status, req.version());
    Headers(*res, req, "text/plain; charset=utf-8");
    if (!keepAlive) res->keep_alive(false);
    res->body() = std::string(text);
    // Sets Content-Length from the body, so it has to come after the body is filled in.
    res->prepare_payload();
    Write(res);
  }

  template <class Res>
  void Write(const std::shared_ptr<Res>& res) {
    // The lambda holds res because async_write works on the message in place. The next request is
    // read after this write completes, so replies to requests sent in a row keep their order.
    http::async_write(stream_, *res, [self = shared_from_this(), res](error_code ec, size_t) {
      if (ec) return;
      if (!res->keep_alive()) return self->Shutdown();
      self->Read();
    });
  }

  void Shutdown() {
    if constexpr (std::is_same_v<Stream, Tls>) EndSending(stream_, shared_from_this());
    else EndSending(stream_);
  }

  Server::Impl* impl_;
  Stream stream_;
  std::shared_ptr<AddressSlot> slot_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};
}  // namespace

// Keeps one accept pending and starts the next from its callback. Sockets are dealt out in turn:
// three workers get 0, 1, 2, 0 and so on. The callback itself runs on worker 0, which owns the
// acceptor.
void Server::Impl::Accept() {
  Worker& w = *workers[nextWorker++ % workers.size()];
  acceptor->async_accept(w.ioc, [this](error_code ec, tcp::socket socket) {
    // Ends the chain once Stop has closed the acceptor.
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
    error_code aec;
    const auto ep = socket.remote_endpoint(aec);
    // A peer that left before this point has no remote address; its socket is dropped and
    // accepting goes on.
    if (!ec && !aec) {
      socket.set_option(tcp::no_delay(true), aec);  // a snapshot or pong leaves now, not after an ack
      std::string address = ep.address().to_string();
      if (!Admit(address)) {
        Server::Log("net: refused a connection from " + address + ": over " +
                    std::to_string(cfg.maxConnectionsPerAddress) + " from one address");
        socket.close(aec);
      } else {
        auto slot = std::make_shared<AddressSlot>(this, std::move(address));
        // The session starts on its own worker's thread.
        auto ex = socket.get_executor();
        // The socket sits behind a shared_ptr because a lambda's captures are const when it runs,
        // and the socket has to be moved out of it.
        asio::post(ex, [this, s = std::make_shared<tcp::socket>(std::move(socket)), slot] {
          if (!tls) return std::make_shared<HttpSession<Plain>>(this, Plain(std::move(*s)), slot)->Read();
          auto stream = std::make_shared<Tls>(Plain(std::move(*s)), *tls);
          // Bounds the TLS handshake, so a client that connects and says nothing does not keep its
          // slot.
          beast::get_lowest_layer(*stream).expires_after(Seconds(cfg.requestSeconds));
          stream->async_handshake(asio::ssl::stream_base::server, [this, stream, slot](error_code ec) {
            if (ec) {
              Server::Log("net: TLS handshake with " + slot->address + " failed: " + ec.message());
              return;
            }
            std::make_shared<HttpSession<Tls>>(this, std::move(*stream), slot)->Read();
          });
        });
      }
    }
    Accept();
  });
}

Server::Server() : impl_(std::make_unique<Impl>()) {}
Server::~Server() { Stop(); }

// Stops a running server first, then builds a new Impl. On false, error says why and running stays
// false, so Stop has nothing to do. Threads start last, so nothing here races with a callback.
bool Server::Start(const ServerConfig& config, Handler& handler, std::string& error) {
  Stop();
  impl_ = std::make_unique<Impl>();
  Impl& m = *impl_;
  m.cfg = config;
  m.handler = &handler;
  if (!config.webRoot.empty()) {
    std::error_code fec;
    // Fails for a path that does not exist, so fec covers a missing folder and the second test
    // covers a plain file. With no webRoot, root stays empty and no files are served.
    m.root = std::filesystem::canonical(config.webRoot, fec);
    if (fec || !std::filesystem::is_directory(m.root)) {
      error = "the page folder \"" + config.webRoot + "\" is not a folder";
      return false;
    }
  }
  if (config.certFile.empty() != config.keyFile.empty()) {
    error = "TLS needs both a certificate and its key";
    return false;
  }
  if (!config.certFile.empty()) {
    m.tls.emplace(asio::ssl::context::tls_server);
    error_code tec;
    m.tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    m.tls->use_certificate_chain_file(config.certFile, tec);
    if (tec) {
      error = "cannot use the certificate \"" + config.certFile + "\": " + tec.message();
      return false;
    }
    m.tls->use_private_key_file(config.keyFile, asio::ssl::context::pem, tec);
    if (tec) {
      error = "cannot use the key \"" + config.keyFile + "\": " + tec.message();
      return false;
    }
  }
  const int cores = UsableCores();
  // Never more workers than usable cores: on 4 cores, a setting of 8 gives 4, 2 gives 2, and 0 or
  // less gives 4.
  const int n = config.workers > 0 ? std::min(config.workers, cores) : cores;
  for (int i = 0; i < n; ++i) m.workers.push_back(std::make_unique<Worker>());
  error_code ec;
  tcp::resolver resolver(m.workers[0]->ioc);
  const auto found = resolver.resolve(config.host, std::to_string(config.port),
                                      tcp::resolver::numeric_service | tcp::resolver::passive, ec);
  if (ec || found.empty()) {
    error = "cannot use the address \"" + config.host + "\": " + (ec ? ec.message() : "not found");
    m.workers.clear();
    return false;
  }
  // One address is listened on: the first the resolver gives, even when the host has several.
  const tcp::endpoint ep = found.begin()->endpoint();
  m.acceptor.emplace(m.workers[0]->ioc);
  m.acceptor->open(ep.protocol(), ec);
  // Lets a restarted server bind its port while old connections are still winding down. Each step
  // here runs if the ones before it worked, so ec keeps the first failure.
  if (!ec) m.acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) m.acceptor->bind(ep, ec);
  if (!ec) m.acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + config.host + ":" + std::to_string(config.port) + ": " + ec.message();
    m.acceptor.reset();
    m.workers.clear();
    return false;
  }
  // Read back from the socket because port 0 in the settings lets the system choose; the origins
  // below need the real number.
  m.port = m.acceptor->local_endpoint().port();
  const std::string port = std::to_string(m.port);
  const std::string scheme = m.tls ? "https://" : "http://";
  if (ep.address().is_loopback())
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) m.cfg.origins.push_back(scheme + name + ":" + port);
  else
    m.cfg.origins.push_back(scheme + (ep.address().is_v6() ? "[" + config.host + "]" : config.host) + ":" + port);
  m.Accept();
  // The reference to the context stays valid because each Worker is held by pointer and does not
  // move.
  for (auto& w : m.workers) w->thread = std::thread([&ioc = w->ioc] { ioc.run(); });
  m.running = true;
  return true;
}

// Call it from outside the worker threads, since it joins them. Does nothing unless Start
// succeeded. Callbacks that have not run by then are dropped, not run.
void Server::Stop() {
  if (!impl_ || !impl_->running) return;
  Impl& m = *impl_;
  asio::post(m.workers[0]->ioc, [&m] {
    error_code ec;
    m.acceptor->close(ec);
  });
  for (auto& w : m.workers) {
    w->guard.reset();
    w->ioc.stop();
  }
  for (auto& w : m.workers)
    if (w->thread.joinable()) w->thread.join();
  // The acceptor uses worker 0's context, so it must go before the workers do.
  m.acceptor.reset();
  m.workers.clear();  // pending work and the sessions it holds go with their contexts
  m.running = false;
}

int UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the cores this process may run on, which can be fewer than the machine has. Elsewhere,
  // or if the call fails, the hardware count is used; that may be 0 when unknown, hence the floor
  // of 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

uint16_t Server::Port() const { return impl_->port; }
int Server::Workers() const { return static_cast<int>(impl_->workers.size()); }

void Server::Post(int worker, std::function<void()> fn) {
  // at() throws std::out_of_range for a worker that does not exist, which includes every number
  // while the server is stopped.
  asio::post(impl_->workers.at(static_cast<size_t>(worker))->ioc, std::move(fn));
}

namespace {
// A repeating timer that owns itself: the pending wait holds the shared_ptr, so the ticker is
// destroyed when fn returns false or the context goes.
struct Ticker : std::enable_shared_from_this<Ticker> {
  asio::steady_timer timer;
  std::chrono::steady_clock::duration period;
  std::function<bool()> fn;
  Ticker(asio::io_context& ioc, double seconds, std::function<bool()> f)
      : timer(ioc), period(Seconds(seconds)), fn(std::move(f)) {}
  void Arm() {
    timer.async_wait([self = shared_from_this()](error_code ec) {
      if (ec || !self->fn()) return;
      // Counts from when the tick was due, not from now, so delays do not add up. With a period of
      // 0.05 s, a tick due at 1.00 that ends at 1.01 is followed by one at 1.05. After a long
      // stall the missed ticks run back to back.
      self->timer.expires_at(self->timer.expiry() + self->period);
      self->Arm();
    });
  }
};
}  // namespace

void Server::Every(int worker, double seconds, std::function<bool()> fn) {
  auto t = std::make_shared<Ticker>(impl_->workers.at(static_cast<size_t>(worker))->ioc, seconds, std::move(fn));
  t->timer.expires_after(t->period);
  t->Arm();
}

// ---------------------------------------------------------------------------------------------
// The native client: one background thread with its own context; the game polls the queue.
namespace {
// The two kinds of connection a client can hold, behind one face.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual void Start(const Url& u, const std::string& origin) = 0;
  virtual void Send(std::shared_ptr<Bytes> bytes) = 0;
  virtual void Close() = 0;
};

// Shared by the game's thread and the background thread: state is atomic, inbox and error are
// guarded by mutex.
struct ClientShared {
  asio::io_context ioc{1};
  std::atomic<Client::State> state{Client::State::Idle};
  std::mutex mutex;
  std::deque<Bytes> inbox;
  std::string error;
  void Fail(const std::string& why) {
    {
      std::lock_guard lock(mutex);
      // The first reason is kept, so errors that follow from closing the socket do not replace the
      // cause. An empty why adds nothing.
      if (error.empty()) error = why;
    }
    // Set after error, so a caller that sees Closed can already read the reason.
    state = Client::State::Closed;
  }
};

// Its callbacks hold a plain this, so the object must outlive the context's run; NativeClient's
// destructor sees to that by joining the thread first. All members are used on that thread.
template <class Stream>
class ClientConnection final : public Connection {
 public:
  template <class... Args>
  explicit ClientConnection(ClientShared& sh, Args&&... args)
      : sh_(sh), resolver_(sh.ioc), ws_(sh.ioc, std::forward<Args>(args)...) {}

  void Start(const Url& u, const std::string& origin) override {
    resolver_.async_resolve(u.host, std::to_string(u.port), [this, u, origin](error_code ec, tcp::resolver::results_type r) {
      if (ec) return Fail("cannot find " + u.host + ": " + ec.message());
      // These ten seconds cover the connect and the TLS handshake together; Handshake then turns
      // them off.
      beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(10));
      beast::get_lowest_layer(ws_).async_connect(r, [this, u, origin](error_code ec, const tcp::endpoint&) {
        if (ec) return Fail("cannot connect to " + u.host + ": " + ec.message());
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ec);  // commands leave at once
        if constexpr (std::is_same_v<Stream, Tls>) {
          // The server's name, for its certificate and for servers that hold several.
          SSL_set_tlsext_host_name(ws_.next_layer().native_handle(), u.host.c_str());
          // The certificate must lead to one that Open loaded, and the callback below also
          // requires it to name this host. Both have to be set before the handshake, which fails
          // if either check does.
          ws_.next_layer().set_verify_mode(asio::ssl::verify_peer);
          ws_.next_layer().set_verify_callback(asio::ssl::host_name_verification(u.host));
          ws_.next_layer().async_handshake(asio::ssl::stream_base::client, [this, u, origin](error_code ec) {
            if (ec) return Fail("TLS with " + u.host + " failed: " + ec.message());
            Handshake(u, origin);
          });
        } else {
          Handshake(u, origin);
        }
      });
    });
  }

  void Send(std::shared_ptr<Bytes> bytes) override {
    asio::post(sh_.ioc, [this, bytes] {
      queue_.push_back(bytes);
      if (!writing_) WriteNext();
    });
  }

  void Close() override {
    // During connecting this just sets the flag, because WriteNext does nothing before Open;
    // Handshake looks at it once the connection stands.
    asio::post(sh_.ioc, [this] {
      closing_ = true;
      if (!writing_) WriteNext();
    });
  }

 private:
  void Handshake(const Url& u, const std::string& origin) {
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = std::chrono::seconds(10);
    t.idle_timeout = std::chrono::seconds(20);
    t.keep_alive_pings = true;
    ws_.set_option(t);
    ws_.binary(true);
    ws_.read_message_max(1 << 20);
    ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
      req.set(http::field::user_agent, "ragbrawl");
      if (!origin.empty()) req.set(http::field::origin, origin);
    }));
    // An IPv6 address needs brackets to set its colons apart from the port's: "::1" with port 8080
    // gives "[::1]:8080".
    const std::string host = (u.host.find(':') != std::string::npos ? "[" + u.host + "]" : u.host) + ":" +
                             std::to_string(u.port);
    ws_.async_handshake(host, u.path, [this](error_code ec) {
      if (ec) return Fail("the server refused the WebSocket: " + ec.message());
      sh_.state = Client::State::Open;
      Read();
      if (!queue_.empty() || closing_) WriteNext();
    });
  }

  void Read() {
    ws_.async_read(buffer_, [this](error_code ec, size_t) {
      if (ec) {
        if (ec == websocket::error::closed) {
          const auto& r = ws_.reason();
          // The server's Close sends a policy error with its reason, so Close("room full") there
          // reads "closed by the server: room full" in Error here. A normal close gives no error
          // text.
          Fail(r.code == websocket::close_code::normal ? "" : "closed by the server: " + std::string(r.reason));
        } else {
          Fail("connection lost: " + ec.message());
        }
        return;
      }
      Bytes bytes(buffer_.size());
      asio::buffer_copy(asio::buffer(bytes), buffer_.data());
      buffer_.consume(buffer_.size());
      {
        std::lock_guard lock(sh_.mutex);
        sh_.inbox.push_back(std::move(bytes));
      }
      Read();
    });
  }

  void WriteNext() {
    // Before Open the queue and closing_ just wait; after a failure nothing more is written.
    if (sh_.state != Client::State::Open) return;
    if (!queue_.empty()) {
      writing_ = true;
      ws_.async_write(asio::buffer(*queue_.front()), [this](error_code ec, size_t) {
        queue_.pop_front();
        writing_ = false;
        if (ec) return Fail("connection lost: " + ec.message());
        WriteNext();
      });
    } else if (closing_ && !closeSent_) {
      closeSent_ = true;
      ws_.async_close(websocket::close_code::normal, [this](error_code) { Fail(""); });
    }
  }

  void Fail(const std::string& why) {
    sh_.Fail(why);
    error_code ec;
    // Closing the socket makes operations still pending end with an error, so none is left waiting
    // on a dead connection.
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

  ClientShared& sh_;
  tcp::resolver resolver_;
  websocket::stream<Stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::shared_ptr<Bytes>> queue_;
  bool writing_ = false, closing_ = false, closeSent_ = false;
};

class NativeClient final : public Client {
 public:
  ~NativeClient() override {
    // Stop and join come first, so no callback can be running when the connection they point to is
    // destroyed.
    if (thread_.joinable()) {
      sh_.ioc.stop();
      thread_.join();
    }
    conn_.reset();  // its socket before the context it belongs to
  }

  // A client opens once: success and failure both leave Idle for good. True means the attempt has
  // begun; whether it worked shows in GetState and Error.
  bool Open(const std::string& url, const std::string& origin, const std::string& trustFile) override {
    Url u;
    if (sh_.state != State::Idle || !ParseUrl(url, u)) {
      sh_.Fail("not a ws:// or wss:// address: " + url);
      return false;
    }
    if (u.secure) {
      tls_.emplace(asio::ssl::context::tls_client);
      error_code ec;
      tls_->set_default_verify_paths(ec);
      // Adds to the system's trusted certificates rather than replacing them.
      if (!trustFile.empty()) tls_->load_verify_file(trustFile, ec);
      if (ec) {
        sh_.Fail("cannot read the certificates to trust: " + ec.message());
        return false;
      }
      conn_ = std::make_unique<ClientConnection<Tls>>(sh_, *tls_);
    } else {
      conn_ = std::make_unique<ClientConnection<Plain>>(sh_);
    }
    // Set before the thread exists, so it cannot overwrite the Open or Closed that the thread sets
    // later.
    sh_.state = State::Connecting;
    asio::post(sh_.ioc, [this, u, origin] { conn_->Start(u, origin); });
    // There is no work guard here: run returns by itself once the connection has nothing pending.
    // The first post above gives it something to start with.
    thread_ = std::thread([this] { sh_.ioc.run(); });
    return true;
  }

  State GetState() const override { return sh_.state.load(); }

  bool Send(std::span<const uint8_t> message) override {
    if (sh_.state != State::Open) return false;
    // The message is copied, so the caller's memory is free again on return.
    conn_->Send(std::make_shared<Bytes>(message.begin(), message.end()));
    return true;
  }

  bool Receive(Bytes& message) override {
    // The state is not looked at: messages that arrived before the connection closed can still be
    // taken, oldest first.
    std::lock_guard lock(sh_.mutex);
    if (sh_.inbox.empty()) return false;
    message = std::move(sh_.inbox.front());
    sh_.inbox.pop_front();
    return true;
  }

  void Close() override {
    if (conn_ && (sh_.state == State::Open || sh_.state == State::Connecting)) conn_->Close();
  }

  std::string Error() const override {
    std::lock_guard lock(sh_.mutex);
    return sh_.error;
  }

 private:
  // Mutable because Error is const and still has to lock the mutex. Declared first so that it is
  // destroyed last, after the connection that uses its context.
  mutable ClientShared sh_;
  // The TLS connection refers to this context, so it is declared before conn_ and outlives it.
  std::optional<asio::ssl::context> tls_;
  std::unique_ptr<Connection> conn_;
  std::thread thread_;
};
}  // namespace

std::unique_ptr<Client> Client::Create() { return std::make_unique<NativeClient>(); }

}  // namespace net
#endif

// The page's transport: the browser's WebSocket. The page serves nothing, so its Server only
// says so.
#ifdef __EMSCRIPTEN__
#include <emscripten/websocket.h>

#include <cstring>
#include <deque>

#include "platform/debug.h"
#include "platform/net/net.h"

namespace net {
namespace {
// One object carries one connection: state_ starts as Idle, Open moves it on, and nothing sets it
// back to Idle. The browser's events reach the static callbacks, which get the object through the
// user pointer and change state_, error_ and inbox_; the game loop reads those through the public
// methods. The object must therefore stay at its address until Drop has deleted the socket.
class BrowserClient final : public Client {
 public:
  ~BrowserClient() override { Drop(); }

  bool Open(const std::string& url, const std::string&, const std::string&) override {
    Url u;
    // A URL that does not parse also ends in Closed, so a caller that only polls GetState sees the
    // failure, with the reason in Error.
    if (state_ != State::Idle || !ParseUrl(url, u) || !emscripten_websocket_is_supported()) {
      error_ = "cannot open " + url;
      state_ = State::Closed;
      return false;
    }
    EmscriptenWebSocketCreateAttributes attrs;
    emscripten_websocket_init_create_attributes(&attrs);
    attrs.url = url.c_str();
    attrs.createOnMainThread = EM_TRUE;
    const EMSCRIPTEN_WEBSOCKET_T ws = emscripten_websocket_new(&attrs);
    if (ws <= 0) {
      error_ = "the browser refused to open " + url;
      state_ = State::Closed;
      return false;
    }
    // The handle and state are stored before the callbacks are registered, so an event's change of
    // state cannot be overwritten by Connecting.
    ws_ = ws;
    state_ = State::Connecting;
    emscripten_websocket_set_onopen_callback(ws_, this, OnOpen);
    emscripten_websocket_set_onmessage_callback(ws_, this, OnMessage);
    emscripten_websocket_set_onerror_callback(ws_, this, OnError);
    emscripten_websocket_set_onclose_callback(ws_, this, OnClose);
    return true;
  }

  State GetState() const override { return state_; }

  bool Send(std::span<const uint8_t> message) override {
    // Nothing is held back for later: a message sent while still connecting is dropped and
    // reported as false.
    if (state_ != State::Open) return false;
    return emscripten_websocket_send_binary(ws_, const_cast<uint8_t*>(message.data()),
                                            static_cast<uint32_t>(message.size())) == EMSCRIPTEN_RESULT_SUCCESS;
  }

  // Hands messages out in arrival order. Closing does not clear inbox_, so what arrived before the
  // close can still be read afterwards.
  bool Receive(Bytes& message) override {
    if (inbox_.empty()) return false;
    message = std::move(inbox_.front());
    inbox_.pop_front();
    return true;
  }

  void Close() override {
    // Starts the closing handshake; state_ changes when OnClose runs. Code 1000 is a normal
    // closure, which OnClose does not record as an error.
    if (state_ == State::Open || state_ == State::Connecting) emscripten_websocket_close(ws_, 1000, "leaving");
  }

  std::string Error() const override { return error_; }

 private:
  static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* user) {
    static_cast<BrowserClient*>(user)->state_ = State::Open;
    return EM_TRUE;
  }
  static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
    auto* self = static_cast<BrowserClient*>(user);
    if (e->isText) return EM_TRUE;  // the protocol is binary; the data is freed after this call
    // A message of zero bytes still makes an entry, so Receive can return true with an empty
    // result.
    self->inbox_.emplace_back(e->data, e->data + e->numBytes);
    return EM_TRUE;
  }
  static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void* user) {
    auto* self = static_cast<BrowserClient*>(user);
    // The browser's error event carries no cause, so this text is a placeholder that OnClose
    // extends with the close code.
    if (self->error_.empty()) self->error_ = "connection error";
    return EM_TRUE;
  }
  static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
    auto* self = static_cast<BrowserClient*>(user);
    // A failed connection typically raises error and then close, giving "connection error: closed
    // (1006)". Without an earlier error the code and reason stand alone.
    if (e->code != 1000 && self->error_.empty())
      self->error_ = "closed (" + std::to_string(e->code) + ") " + std::string(e->reason);
    else if (e->code != 1000 && self->error_ == "connection error")
      self->error_ += ": closed (" + std::to_string(e->code) + ")";
    self->state_ = State::Closed;
    return EM_TRUE;
  }

  void Drop() {
    // Zero means no socket was ever created, or that it was already deleted.
    if (ws_ <= 0) return;
    if (state_ != State::Closed) emscripten_websocket_close(ws_, 1000, "leaving");
    emscripten_websocket_delete(ws_);  // no callback reaches this object after it
    ws_ = 0;
  }

  EMSCRIPTEN_WEBSOCKET_T ws_ = 0;
  State state_ = State::Idle;
  std::deque<Bytes> inbox_;
  std::string error_;
};
}  // namespace

std::unique_ptr<Client> Client::Create() { return std::make_unique<BrowserClient>(); }

// Empty but complete: the unique_ptr in Server needs the full type where the destructor is
// defined, so this must come before the defaulted members.
struct Server::Impl {};
Server::Server() = default;
Server::~Server() = default;
bool Server::Start(const ServerConfig&, Handler&, std::string& error) {
  error = "the page cannot serve";
  return false;
}
void Server::Stop() {}
uint16_t Server::Port() const { return 0; }
int Server::Workers() const { return 0; }
int UsableCores() { return 1; }
// The function is discarded without running, so a caller must not wait for its effect; Every does
// the same.
void Server::Post(int, std::function<void()>) {}
void Server::Every(int, double, std::function<bool()>) {}
void Server::Log(const std::string& line) { Debug::Log(line); }
std::vector<std::string> Server::LogCopy() { return Debug::Lines(); }
}  // namespace net
#endif

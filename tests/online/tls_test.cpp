// wss:// against the server with a certificate made for the test: the client that trusts it gets
// into a room; one that does not, or that speaks plain ws:// to it, does not get in.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "online/protocol.h"
#include "online/room_server.h"
#include "platform/debug.h"
#include "platform/net/net.h"

namespace {
using namespace Online;
namespace fs = std::filesystem;

// Polls until the connection leaves Connecting, for at most five seconds. On a timeout it returns
// Connecting, which matches neither Open nor Closed, so the caller's check fails instead of
// hanging.
net::Client::State Settle(net::Client& c) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (c.GetState() == net::Client::State::Connecting && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return c.GetState();
}

TEST(Tls, ATrustedCertificateOpensARoomAndNothingElseDoes) {
  std::string dir = (fs::temp_directory_path() / "ragbrawl-tls-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so it needs the string's own buffer.
  ASSERT_TRUE(::mkdtemp(dir.data()));
  const fs::path cert = fs::path(dir) / "cert.pem", key = fs::path(dir) / "key.pem";
  const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                           "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" + key.string() +
                           "' -out '" + cert.string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no openssl command to make a certificate";
  }
  Debug::SetEcho(false);
  RoomServer rooms;
  net::ServerConfig cfg;
  // Port 0 lets the system pick a free one. The real number is known only after Start, through
  // rooms.Port().
  cfg.port = 0;
  cfg.workers = 1;
  cfg.certFile = cert.string();
  // First a start that must fail, with an error that names the key. The same RoomServer then has
  // to start once the path is right, so a failed start may leave nothing behind that blocks the
  // next.
  cfg.keyFile = (fs::path(dir) / "missing.pem").string();
  std::string error;
  EXPECT_FALSE(rooms.Start(cfg, error));
  EXPECT_NE(error.find("cannot use the key"), std::string::npos) << error;
  cfg.keyFile = key.string();
  ASSERT_TRUE(rooms.Start(cfg, error)) << error;
  const std::string port = std::to_string(rooms.Port());

  auto trusted = net::Client::Create();
  // A true result from Open does not yet mean a connection; Settle waits for the outcome.
  ASSERT_TRUE(trusted->Open("wss://127.0.0.1:" + port + "/r/new", "", cert.string()));
  ASSERT_EQ(Settle(*trusted), net::Client::State::Open) << trusted->Error();
  trusted->Send(Encode(Hello{}));
  Welcome w;
  net::Bytes m;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // Messages that do not decode as a Welcome are dropped, and the deadline ends the wait if none
  // comes.
  while (!(trusted->Receive(m) && Decode(m, w)) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(w.code.size(), 6u);

  auto stranger = net::Client::Create();  // the system's certificates only
  ASSERT_TRUE(stranger->Open("wss://127.0.0.1:" + port + "/r/new"));
  EXPECT_EQ(Settle(*stranger), net::Client::State::Closed);
  EXPECT_NE(stranger->Error().find("TLS"), std::string::npos) << stranger->Error();

  auto plain = net::Client::Create();
  ASSERT_TRUE(plain->Open("ws://127.0.0.1:" + port + "/r/new"));
  EXPECT_EQ(Settle(*plain), net::Client::State::Closed);
  bool logged = false;
  // The line may reach the server's log after the client has seen the close, so this looks again
  // for up to about a second (500 tries, 2 ms apart).
  for (int i = 0; i < 500 && !logged; ++i) {
    for (const std::string& l : net::Server::LogCopy())
      if (l.find("TLS handshake with 127.0.0.1 failed") != std::string::npos) logged = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(logged);
  rooms.Stop();
  Debug::SetEcho(true);
  fs::remove_all(dir);
}
}  // namespace

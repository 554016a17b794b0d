// `ragbrawl --serve` as a user starts it: it says where it listens, serves the page's files and
// only those, opens rooms, and stops by itself after --seconds.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "online/protocol.h"
#include "platform/net/net.h"

namespace {
namespace fs = std::filesystem;

// One HTTP/1.0 GET over a raw socket to 127.0.0.1; the status line.
std::string Get(int port, const std::string& target) {
  // The connection uses bash's own /dev/tcp redirection, so bash is named explicitly, as popen
  // runs sh. The doubled backslashes reach bash's printf as \r\n, and timeout ends the wait for a
  // reply after 5 seconds.
  const std::string cmd = "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) + " && printf 'GET " + target +
                          " HTTP/1.0\\r\\n\\r\\n' >&3 && timeout 5 head -1 <&3";
  FILE* p = ::popen(("bash -c \"" + cmd + "\"").c_str(), "r");
  if (!p) return {};
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  ::pclose(p);
  // With no reply the result is empty, so a search for any status code in it fails.
  return got ? std::string(line) : std::string();
}

TEST(ServeCommand, ServesThePageAndRoomsThenStopsByItself) {
  const char* bin = std::getenv("RAGBRAWL_TEST_BINARY");
  if (!bin) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  // mkdtemp writes the unique name over the X's in place, so dir holds the real path afterwards.
  std::string dir = (fs::temp_directory_path() / "ragbrawl-serve-XXXXXX").string();
  ASSERT_TRUE(::mkdtemp(dir.data()));
  fs::create_directories(fs::path(dir) / "page");
  std::ofstream(fs::path(dir) / "page" / "index.html") << "<!doctype html>";
  // One level above the web root, where /../secret.txt would lead.
  std::ofstream(fs::path(dir) / "secret.txt") << "no";
  const auto started = std::chrono::steady_clock::now();
  const std::string cmd = std::string(bin) + " --serve --port 0 --seconds 3 --web-root '" + dir + "/page' 2>/dev/null";
  FILE* server = ::popen(cmd.c_str(), "r");
  ASSERT_TRUE(server);
  char line[256] = {};
  // Blocks until the server prints its line, which also carries the port the system chose for
  // --port 0.
  ASSERT_TRUE(std::fgets(line, sizeof line, server));
  std::smatch m;
  const std::string first = line;
  // m points into first, which must outlive it.
  ASSERT_TRUE(std::regex_search(first, m, std::regex("serving http://127\\.0\\.0\\.1:(\\d+)/"))) << first;
  const int port = std::stoi(m[1]);
  EXPECT_NE(Get(port, "/").find("200 OK"), std::string::npos);
  EXPECT_NE(Get(port, "/../secret.txt").find("404"), std::string::npos);

  auto client = net::Client::Create();
  ASSERT_TRUE(client->Open("ws://127.0.0.1:" + std::to_string(port) + "/r/new"));
  for (int i = 0; i < 1000 && client->GetState() == net::Client::State::Connecting; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  client->Send(Online::Encode(Online::Hello{}));
  Online::Welcome w;
  net::Bytes msg;
  // Messages that do not decode as a Welcome are passed over, for about 3 s at most (1000 waits of
  // 3 ms).
  for (int i = 0; i < 1000 && !(client->Receive(msg) && Online::Decode(msg, w)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  EXPECT_EQ(w.code.size(), 6u);
  client.reset();

  // pclose waits for the exit, so the time checked next covers the server's whole run.
  EXPECT_EQ(::pclose(server), 0);  // ended by --seconds, cleanly
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 10);
  fs::remove_all(dir);
}
}  // namespace

// Rooms across server processes: Debian's redis-server on a free loopback port in a temporary
// folder (started here; without the binary the tests are skipped) and ragbrawl --serve processes
// registered in it. New rooms asked of one process spread over all; a code given to any process
// reaches its room; a process killed outright leaves the registry within its time to live and
// its room ends with a message; Redis gone refuses new rooms while running ones play on; SIGTERM
// drains a process without cutting its match short.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "online/protocol.h"
#include "platform/net/net.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
void Nap(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A port the kernel had free a moment ago.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// One HTTP/1.0 GET to 127.0.0.1: the whole answer, status line first.
std::string Get(int port, const std::string& target) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{2, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string req = "GET " + target + " HTTP/1.0\r\n\r\n";
    if (::send(s, req.data(), req.size(), 0) == static_cast<ssize_t>(req.size())) {
      char buf[1024];
      for (ssize_t n; (n = ::recv(s, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(s);
  return answer;
}

// A Redis command's answer as text: an array's elements, a string, an integer; empty for nil.
std::vector<std::string> Ask(int port, const std::vector<std::string>& args) {
  std::vector<std::string> out;
  redisContext* c = redisConnectWithTimeout("127.0.0.1", port, timeval{1, 0});
  if (!c || c->err) {
    if (c) redisFree(c);
    return {"(down)"};
  }
  std::vector<const char*> argv;
  std::vector<size_t> lens;
  for (const std::string& a : args) argv.push_back(a.c_str()), lens.push_back(a.size());
  auto* r = static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data()));
  auto text = [](const redisReply* e) {
    return e->type == REDIS_REPLY_INTEGER ? std::to_string(e->integer) : std::string(e->str ? e->str : "", e->len);
  };
  if (r && r->type == REDIS_REPLY_ARRAY)
    for (size_t i = 0; i < r->elements; ++i) out.push_back(text(r->element[i]));
  else if (r && r->type != REDIS_REPLY_NIL)
    out.push_back(text(r));
  if (r) freeReplyObject(r);
  redisFree(c);
  return out;
}

// A process started through sh, which prints its pid first; its stdout is read line by line.
struct Child {
  FILE* out = nullptr;
  int pid = 0;
  ~Child() { End(SIGKILL); }
  bool Start(const std::string& command) {
    out = ::popen(("sh -c 'echo $$; exec " + command + "'").c_str(), "r");
    pid = out ? std::atoi(Line().c_str()) : 0;
    return pid > 0;
  }
  std::string Line() {
    char line[512] = {};
    return out && std::fgets(line, sizeof line, out) ? std::string(line) : std::string();
  }
  // Sends `signal` (0: none) and waits for the end; the wait status.
  int End(int signal) {
    if (!out) return -1;
    if (signal) ::kill(pid, signal);
    const int status = ::pclose(out);
    out = nullptr;
    return status;
  }
};

// Where a client got to: the room it was welcomed in (and the address), or why not.
struct Arrival {
  std::unique_ptr<net::Client> client;
  std::string url, code, refused;
  int redirects = 0;
};

// Opens `url`, says hello and follows redirects as a client does.
Arrival Enter(std::string url) {
  Arrival a;
  for (int hop = 0; hop < 4; ++hop) {
    a.url = url;
    a.client = net::Client::Create();
    a.client->Open(url);
    const auto t = Clock::now();
    while (a.client->GetState() == net::Client::State::Connecting && Since(t) < 5) Nap(1);
    // A redirect or a refusal may come, and the server close, before the hello goes.
    a.client->Send(Online::Encode(Online::Hello{}));
    net::Bytes msg;
    url.clear();
    while (url.empty() && Since(t) < 5) {
      if (!a.client->Receive(msg)) {
        if (a.client->GetState() == net::Client::State::Closed && !a.client->Receive(msg)) break;
        Nap(1);
        continue;
      }
      Online::Welcome w;
      Online::Redirect r;
      Online::Refused no;
      if (Online::Decode(msg, w)) {
        a.code = w.code;
        return a;
      }
      if (Online::Decode(msg, no)) {
        a.refused = no.text;
        return a;
      }
      if (Online::Decode(msg, r)) url = r.url, ++a.redirects;
    }
    if (url.empty()) {
      a.refused = "no answer: " + a.client->Error();
      return a;
    }
  }
  a.refused = "redirected too often";
  return a;
}

std::string PortOf(const std::string& url) {
  std::smatch m;
  return std::regex_search(url, m, std::regex(":(\\d+)/")) ? m[1].str() : "";
}

// Redis and `n` servers, each registered there.
struct Cluster {
  fs::path dir;
  int redisPort = 0;
  Child redis;
  std::vector<std::unique_ptr<Child>> servers;
  std::vector<int> ports;

  ~Cluster() {
    servers.clear();
    redis.End(SIGTERM);
    if (::testing::Test::HasFailure()) std::fprintf(stderr, "the processes' logs are in %s\n", dir.c_str());
    else if (!dir.empty()) fs::remove_all(dir);
  }
  std::string ServerKey(int i) const { return "ragbrawl:server:ws://127.0.0.1:" + std::to_string(ports[i]); }
  std::string Front(int i) const { return "ws://127.0.0.1:" + std::to_string(ports[i]); }

  // Nothing stored; `timeout` ends it by itself should the test not.
  bool StartRedis() {
    if (!redis.Start("timeout 300 redis-server --bind 127.0.0.1 --port " + std::to_string(redisPort) +
                     " --save \"\" --appendonly no --dir \"" + dir.string() + "\" --logfile \"" +
                     (dir / "redis.log").string() + "\""))
      return false;
    const auto t = Clock::now();
    while (Since(t) < 5 && Ask(redisPort, {"PING"}) != std::vector<std::string>{"PONG"}) Nap(20);
    return Ask(redisPort, {"PING"}) == std::vector<std::string>{"PONG"};
  }

  bool Start(int n, const std::string& bin) {
    std::string made = (fs::temp_directory_path() / "ragbrawl-cluster-XXXXXX").string();
    if (!::mkdtemp(made.data())) return false;
    dir = made;
    redisPort = FreePort();
    if (!StartRedis()) return false;
    for (int i = 0; i < n; ++i) {
      servers.push_back(std::make_unique<Child>());
      // Six ticks every 1/60 s; --seconds bounds the process should the test not end it.
      const std::string cmd = "\"" + bin + "\" --serve --port 0 --seconds 150 --speed 6 --drain-seconds 60 --autostart ChallengeSingle1" +
                              " --registry redis://127.0.0.1:" + std::to_string(redisPort) + " 2>\"" +
                              (dir / ("server" + std::to_string(i) + ".log")).string() + "\"";
      if (!servers.back()->Start(cmd)) return false;
      std::smatch m;
      const std::string line = servers.back()->Line();
      if (!std::regex_search(line, m, std::regex("http://127\\.0\\.0\\.1:(\\d+)/"))) return false;
      ports.push_back(std::stoi(m[1]));
    }
    const std::vector<std::string> all{std::to_string(n)};
    for (const auto t = Clock::now(); Since(t) < 10 && Ask(redisPort, {"SCARD", "ragbrawl:servers"}) != all;) Nap(20);
    return Ask(redisPort, {"SCARD", "ragbrawl:servers"}) == all;
  }
};

#define NEEDS_REDIS()                                                                 \
  const char* bin = std::getenv("RAGBRAWL_TEST_BINARY");                              \
  if (!bin) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";                           \
  if (std::system("command -v redis-server >/dev/null 2>&1") != 0)                    \
    GTEST_SKIP() << "no redis-server (Debian's redis-server package; scripts/setup-deps installs it)"

TEST(Cluster, RoomsSpreadAreFoundFromAnyProcessAndEndWithTheirProcess) {
  NEEDS_REDIS();
  Cluster k;
  ASSERT_TRUE(k.Start(3, bin)) << "see " << k.dir;

  // Nine new rooms asked of the first process: three on each.
  std::vector<Arrival> rooms;
  std::map<std::string, int> perPort;
  for (int i = 0; i < 9; ++i) {
    rooms.push_back(Enter(k.Front(0) + "/r/new"));
    ASSERT_EQ(rooms.back().code.size(), 6u) << rooms.back().refused;
    ++perPort[PortOf(rooms.back().url)];
  }
  EXPECT_EQ(perPort.size(), 3u);
  for (const auto& [port, n] : perPort) EXPECT_EQ(n, 3) << "rooms on port " << port;

  // Any process's address with a code reaches the room, on the process that holds it.
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("room " + rooms[r].code + " through port " + std::to_string(k.ports[i]));
      const Arrival a = Enter(k.Front(i) + "/r/" + rooms[r].code);
      EXPECT_EQ(a.code, rooms[r].code) << a.refused;
      EXPECT_EQ(PortOf(a.url), PortOf(rooms[r].url));
      EXPECT_EQ(a.redirects, PortOf(rooms[r].url) == std::to_string(k.ports[i]) ? 0 : 1);
    }

  // A process killed outright: its clients' connections end, its entry and rooms leave the
  // registry within their time to live (6 s), and the code then says the room has ended.
  Arrival* victim = nullptr;
  for (Arrival& a : rooms)
    if (PortOf(a.url) == std::to_string(k.ports[2])) victim = &a;
  ASSERT_TRUE(victim);
  const auto killed = Clock::now();
  k.servers[2]->End(SIGKILL);
  while (victim->client->GetState() != net::Client::State::Closed && Since(killed) < 5) Nap(5);
  EXPECT_EQ(victim->client->GetState(), net::Client::State::Closed);
  while (Since(killed) < 10 && (Ask(k.redisPort, {"EXISTS", k.ServerKey(2)}) != std::vector<std::string>{"0"} ||
                                !Ask(k.redisPort, {"GET", "ragbrawl:room:" + victim->code}).empty()))
    Nap(50);
  EXPECT_LT(Since(killed), 7.0) << "the entry outlived its time to live";
  EXPECT_EQ(Ask(k.redisPort, {"GET", "ragbrawl:room:" + victim->code}), std::vector<std::string>{});
  EXPECT_EQ(Enter(k.Front(0) + "/r/" + victim->code).refused, "房间已结束");
  EXPECT_NE(PortOf(Enter(k.Front(1) + "/r/new").url), std::to_string(k.ports[2]));

  // Redis gone: a running room still plays (snapshots keep coming to a client that joins its
  // process directly), new rooms are refused with the reason, the health check says full.
  const std::string held = rooms[0].code, heldAt = "ws://127.0.0.1:" + PortOf(rooms[0].url);
  k.redis.End(SIGTERM);
  EXPECT_EQ(Enter(k.Front(0) + "/r/new").refused, "房间服务暂时不可用，请稍后再试");
  const std::string health = Get(k.ports[0], "/healthz");
  EXPECT_NE(health.find(" 503 "), std::string::npos) << health;
  EXPECT_NE(health.find("full"), std::string::npos) << health;
  Arrival direct = Enter(heldAt + "/r/" + held);
  ASSERT_EQ(direct.code, held) << direct.refused;
  direct.client->Send(Online::Encode(Online::Join{}));  // a seated human starts the room's match
  int snapshots = 0;
  net::Bytes msg;
  for (const auto t = Clock::now(); Since(t) < 10 && snapshots < 10;)
    if (direct.client->Receive(msg)) snapshots += Online::Type(msg) == Online::MessageType::Snapshot;
    else Nap(5);
  EXPECT_GE(snapshots, 10);

  // Redis back, empty: the processes register again with their rooms, and new rooms open.
  ASSERT_TRUE(k.StartRedis());
  std::string code;
  for (const auto t = Clock::now(); Since(t) < 10 && code.empty(); Nap(100)) code = Enter(k.Front(0) + "/r/new").code;
  EXPECT_EQ(code.size(), 6u);
  const std::string other = PortOf(heldAt + "/") == std::to_string(k.ports[0]) ? k.Front(1) : k.Front(0);
  std::string found;
  for (const auto t = Clock::now(); Since(t) < 10 && found != held; Nap(100)) found = Enter(other + "/r/" + held).code;
  EXPECT_EQ(found, held);
}

TEST(Cluster, SigtermDrainsAProcessWithoutCuttingItsMatchShort) {
  NEEDS_REDIS();
  Cluster k;
  ASSERT_TRUE(k.Start(2, bin)) << "see " << k.dir;
  // A whole match (about 20 s at six ticks a 1/60 s) in a room of the second process: with
  // equal free rooms a new room stays where it was asked for.
  Child player;
  ASSERT_TRUE(player.Start("\"" + std::string(bin) + "\" --join 127.0.0.1:" + std::to_string(k.ports[1]) +
                           "/new --headless --autopilot --seconds 80 --report \"" + (k.dir / "client.json").string() +
                           "\" 2>\"" + (k.dir / "client.log").string() + "\""));
  std::smatch m;
  const std::string entered = player.Line();
  ASSERT_TRUE(std::regex_search(entered, m, std::regex("in room ([A-Z0-9]{6})"))) << entered;
  ASSERT_EQ(Ask(k.redisPort, {"GET", "ragbrawl:room:" + m[1].str()}), std::vector<std::string>{k.Front(1)});
  Nap(2000);

  ::kill(k.servers[1]->pid, SIGTERM);
  std::string health;
  for (const auto t = Clock::now(); Since(t) < 3 && health.find("draining") == std::string::npos; Nap(20))
    health = Get(k.ports[1], "/healthz");
  EXPECT_NE(health.find(" 503 "), std::string::npos) << health;
  EXPECT_NE(health.find("draining"), std::string::npos) << health;
  // New rooms asked of it go to the other process.
  const Arrival elsewhere = Enter(k.Front(1) + "/r/new");
  EXPECT_EQ(PortOf(elsewhere.url), std::to_string(k.ports[0])) << elsewhere.refused;

  // The match plays to its end, then the process leaves the registry and exits.
  EXPECT_EQ(player.End(0), 0);
  std::ifstream in(k.dir / "client.json");
  const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
  EXPECT_TRUE(report.is_object() && report["matchOver"].get<bool>()) << report.dump();
  const int status = k.servers[1]->End(0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  EXPECT_EQ(Ask(k.redisPort, {"EXISTS", k.ServerKey(1)}), std::vector<std::string>{"0"});
  EXPECT_EQ(Ask(k.redisPort, {"SMEMBERS", "ragbrawl:servers"}), std::vector<std::string>{k.Front(0)});
}
}  // namespace

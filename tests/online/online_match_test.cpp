// A whole match over the network: ragbrawl --serve on a free loopback port, two headless
// --join --autopilot clients in one room; each client's report, built from the room's events
// alone, tells the same scenes, deaths and champion as the server's own record of the match.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

namespace {
namespace fs = std::filesystem;

std::string FirstLine(FILE* p) {
  char line[512] = {};
  return std::fgets(line, sizeof line, p) ? std::string(line) : std::string();
}

nlohmann::json ReadJson(const fs::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in, nullptr, false);
}

TEST(OnlineMatch, TwoClientsSeeTheServersMatch) {
  const char* bin = std::getenv("RAGBRAWL_TEST_BINARY");
  if (!bin) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  std::string dir = (fs::temp_directory_path() / "ragbrawl-match-XXXXXX").string();
  ASSERT_TRUE(::mkdtemp(dir.data()));
  // Six ticks every 1/60 s: the two-level stage in about 20 s of wall time. --seconds bounds it.
  const std::string serve = "sh -c 'echo $$; exec \"" + std::string(bin) +
                            "\" --serve --port 0 --seconds 100 --speed 6 --autostart ChallengeSingle1 --room-humans 2 --seed 7 --report \"" +
                            dir + "/server.json\"' 2>\"" + dir + "/server.log\"";
  FILE* server = ::popen(serve.c_str(), "r");
  ASSERT_TRUE(server);
  const int pid = std::atoi(FirstLine(server).c_str());
  const std::string listening = FirstLine(server);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(listening, m, std::regex("http://127\\.0\\.0\\.1:(\\d+)/"))) << listening;
  const std::string at = "127.0.0.1:" + m[1].str();
  auto join = [&](const std::string& room, int n) {
    const std::string cmd = "\"" + std::string(bin) + "\" --join " + at + "/" + room +
                            " --headless --autopilot --seconds 80 --report \"" + dir + "/client" +
                            std::to_string(n) + ".json\" 2>\"" + dir + "/client" + std::to_string(n) + ".log\"";
    return ::popen(cmd.c_str(), "r");
  };
  FILE* first = join("new", 1);
  ASSERT_TRUE(first);
  const std::string entered = FirstLine(first);
  ASSERT_TRUE(std::regex_search(entered, m, std::regex("in room ([A-Z0-9]{6})"))) << entered;
  FILE* second = join(m[1].str(), 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(::pclose(first), 0);
  EXPECT_EQ(::pclose(second), 0);
  ::kill(pid, SIGTERM);
  ::pclose(server);

  const nlohmann::json s = ReadJson(fs::path(dir) / "server.json");
  ASSERT_TRUE(s.is_object() && s["rooms"].size() == 1) << s.dump();
  const nlohmann::json& room = s["rooms"][0];
  ASSERT_EQ(room["matches"].size(), 1u);
  EXPECT_EQ(room["sceneLoads"].front(), room["matches"][0]["stage"]);
  EXPECT_FALSE(room["deaths"].empty());
  EXPECT_FALSE(room["champion"].is_null());
  std::set<int> seats;
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE("client " + std::to_string(n));
    const nlohmann::json c = ReadJson(fs::path(dir) / ("client" + std::to_string(n) + ".json"));
    ASSERT_TRUE(c.is_object());
    EXPECT_TRUE(c["matchOver"].get<bool>());
    EXPECT_EQ(c["room"], room["code"]);
    EXPECT_EQ(c["sceneLoads"], room["sceneLoads"]);
    EXPECT_EQ(c["deaths"], room["deaths"]);
    EXPECT_EQ(c["champion"], room["champion"]);
    seats.insert(c["seat"].get<int>());
  }
  EXPECT_EQ(seats, (std::set<int>{0, 1}));
  fs::remove_all(dir);
}
}  // namespace

// Whole matches over the network: ragbrawl --serve on a free loopback port and headless
// --join --autopilot clients; each client's report, built from the room's events alone, tells the
// same scenes, deaths and champions as the server's own record of the room's matches.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <map>
#include <set>
#include <filesystem>
#include <memory>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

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

// A server of its own in a temporary folder, its clients, and their reports and logs there.
class OnlineRun {
 public:
  explicit OnlineRun(const char* bin) : bin_(bin) {
    dir_ = (fs::temp_directory_path() / "ragbrawl-match-XXXXXX").string();
    if (!::mkdtemp(dir_.data())) dir_.clear();
  }
  ~OnlineRun() {
    if (server_) {
      ::kill(pid_, SIGTERM);
      ::pclose(server_);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // --serve with `args`; the address it listens on, or empty.
  std::string Serve(const std::string& args) {
    const std::string cmd = "sh -c 'echo $$; exec \"" + bin_ + "\" --serve --port 0 " + args + " --report \"" + dir_ +
                            "/server.json\"' 2>\"" + dir_ + "/server.log\"";
    server_ = ::popen(cmd.c_str(), "r");
    if (!server_) return {};
    pid_ = std::atoi(FirstLine(server_).c_str());
    const std::string listening = FirstLine(server_);
    std::smatch m;
    if (!std::regex_search(listening, m, std::regex("http://127\\.0\\.0\\.1:(\\d+)/"))) return {};
    return at_ = "127.0.0.1:" + m[1].str();
  }
  // A client in `room` ("new" opens one), reporting to clientN.json.
  FILE* Join(const std::string& room, int n, const std::string& args) {
    const std::string file = dir_ + "/client" + std::to_string(n);
    const std::string cmd = "\"" + bin_ + "\" --join " + at_ + "/" + room + " --headless --autopilot " + args +
                            " --report \"" + file + ".json\" 2>\"" + file + ".log\"";
    return ::popen(cmd.c_str(), "r");
  }
  // The first client, opening a room: null unless it says which.
  FILE* OpenRoom(const std::string& args) {
    FILE* c = Join("new", 1, args);
    std::smatch m;
    const std::string entered = c ? FirstLine(c) : std::string();
    if (!std::regex_search(entered, m, std::regex("in room ([A-Z0-9]{6})"))) return c ? (::pclose(c), nullptr) : nullptr;
    code_ = m[1].str();
    return c;
  }
  const std::string& code() const { return code_; }
  // Waits (at most `seconds`) for the server's log to say `text`.
  bool ServerSays(const std::string& text, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream in(fs::path(dir_) / "server.log");
      std::stringstream all;
      all << in.rdbuf();
      if (all.str().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Stops the server; its report's one room (null unless there is exactly one).
  nlohmann::json StopAndTellTheRoom() {
    ::kill(pid_, SIGTERM);
    ::pclose(server_);
    server_ = nullptr;
    const nlohmann::json s = ReadJson(fs::path(dir_) / "server.json");
    return s.is_object() && s["rooms"].size() == 1 ? s["rooms"][0] : nlohmann::json();
  }
  nlohmann::json Client(int n) const { return ReadJson(fs::path(dir_) / ("client" + std::to_string(n) + ".json")); }
  const std::string& at() const { return at_; }

 private:
  std::string bin_, dir_, at_, code_;
  FILE* server_ = nullptr;
  int pid_ = 0;
};

// What the stage's result card counts, from the server's own record of the match: each fighter's
// knock-downs dealt and suffered (by the events' striker and subject), and its ring-outs (one a
// level). As the client reports its card: an array of {fighter, knockDowns, downs, ringOuts}.
nlohmann::json CardFromServer(const nlohmann::json& match) {
  const nlohmann::json& ids = match["fighterIds"];
  std::map<int, std::array<int, 3>> t;
  std::set<std::string> outThisLevel;
  for (const auto& e : match["events"]) {
    const std::string type = e["type"], subject = e.value("subject", ""), detail = e.value("detail", "");
    if (type == "sceneLoad") outThisLevel.clear();
    if (!ids.contains(subject)) continue;
    const int id = ids[subject];
    if (type == "knockDown") {
      ++t[id][1];
      if (ids.contains(detail)) ++t[ids[detail].get<int>()][0];
    }
    if (type == "outOfBounds" && outThisLevel.insert(subject).second) ++t[id][2];
  }
  nlohmann::json card = nlohmann::json::array();
  for (const auto& [id, c] : t) card.push_back({{"fighter", id}, {"knockDowns", c[0]}, {"downs", c[1]}, {"ringOuts", c[2]}});
  return card;
}

class OnlineMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("RAGBRAWL_TEST_BINARY");
    if (!bin) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
    runner = std::make_unique<OnlineRun>(bin);
  }
  std::unique_ptr<OnlineRun> runner;
};

TEST_F(OnlineMatch, TwoClientsSeeTheServersMatch) {
  OnlineRun& run = *runner;
  // Six ticks every 1/60 s: the two-level stage in about 20 s of wall time. --seconds bounds it.
  ASSERT_FALSE(run.Serve("--seconds 100 --speed 6 --autostart ChallengeSingle1 --room-humans 2 --seed 7").empty());
  FILE* first = run.OpenRoom("--seconds 80");
  ASSERT_TRUE(first);
  FILE* second = run.Join(run.code(), 2, "--seconds 80");
  ASSERT_TRUE(second);
  EXPECT_EQ(::pclose(first), 0);
  EXPECT_EQ(::pclose(second), 0);

  const nlohmann::json room = run.StopAndTellTheRoom();
  ASSERT_TRUE(room.is_object());
  ASSERT_EQ(room["matches"].size(), 1u);
  EXPECT_EQ(room["sceneLoads"].front(), room["matches"][0]["stage"]);
  EXPECT_FALSE(room["deaths"].empty());
  EXPECT_FALSE(room["champion"].is_null());
  const nlohmann::json card = CardFromServer(room["matches"][0]);
  int dealt = 0;
  for (const auto& c : card) dealt += c["knockDowns"].get<int>();
  EXPECT_GT(dealt, 0) << "a fight with blows landed, to count";
  std::set<int> seats;
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE("client " + std::to_string(n));
    const nlohmann::json c = run.Client(n);
    ASSERT_TRUE(c.is_object());
    EXPECT_TRUE(c["matchOver"].get<bool>());
    EXPECT_EQ(c["room"], room["code"]);
    EXPECT_EQ(c["sceneLoads"], room["sceneLoads"]);
    EXPECT_EQ(c["deaths"], room["deaths"]);
    EXPECT_EQ(c["champion"], room["champion"]);
    EXPECT_EQ(c["matches"][0]["card"], card);
    EXPECT_GT(c["matches"][0]["seconds"].get<double>(), 5.0);
    // The link figures a client measures on loopback: there, and sane (generous bounds: the
    // tests share a loaded machine and sanitizers).
    const nlohmann::json& link = c["link"];
    EXPECT_GT(link["snapshotGapMs"]["count"].get<int>(), 100);
    EXPECT_LT(link["snapshotGapMs"]["p50"].get<double>(), 40.0);  // the room sends six times 30 a second
    EXPECT_GT(link["pingMs"]["count"].get<int>(), 10);
    EXPECT_GT(link["inputToSnapshotMs"]["count"].get<int>(), 100);
    for (const char* ms : {"pingMs", "inputToSnapshotMs", "inputToScreenMs"}) {
      EXPECT_GT(link[ms]["p50"].get<double>(), 0.0) << ms;
      EXPECT_LT(link[ms]["p50"].get<double>(), 1000.0) << ms;
    }
    EXPECT_GT(link["interpolation"]["frames"].get<int>(), 100);
    seats.insert(c["seat"].get<int>());
  }
  EXPECT_EQ(seats, (std::set<int>{0, 1}));
}

// A room that lives on: its creator starts two matches; a human who comes during the first sees
// it without a fighter and plays the second with the kind it asked for. The match processes ran
// as the server's network host.
TEST_F(OnlineMatch, ARoomPlaysASecondMatchWithTheHumanWhoCameDuringTheFirst) {
  OnlineRun& run = *runner;
  ASSERT_FALSE(run.Serve("--seconds 150 --speed 6 --seed 3").empty());
  FILE* creator = run.OpenRoom("--seconds 140 --kind 2 --start ChallengeSingle1 --matches 2");
  ASSERT_TRUE(creator);
  ASSERT_TRUE(run.ServerSays("match 1 on ChallengeSingle1 started", 20));
  FILE* late = run.Join(run.code(), 2, "--seconds 140 --kind 4 --matches 2");
  ASSERT_TRUE(late);
  EXPECT_EQ(::pclose(creator), 0);
  EXPECT_EQ(::pclose(late), 0);

  const nlohmann::json room = run.StopAndTellTheRoom();
  ASSERT_TRUE(room.is_object());
  const nlohmann::json& matches = room["matches"];
  ASSERT_EQ(matches.size(), 2u);
  for (const auto& m : matches) {
    EXPECT_TRUE(m["finished"].get<bool>());
    EXPECT_FALSE(m["champion"].is_null());
    EXPECT_EQ(m["network"], (nlohmann::json{{"ifServer", true}, {"serverhost", run.at()}}));
  }
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE("client " + std::to_string(n));
    const nlohmann::json c = run.Client(n);
    ASSERT_TRUE(c.is_object() && c["matches"].size() == 2u) << c.dump();
    EXPECT_EQ(c["matchesPlayed"], 2);
    for (size_t i = 0; i < 2; ++i) {
      const nlohmann::json& mine = c["matches"][i];
      EXPECT_TRUE(mine["over"].get<bool>());
      EXPECT_EQ(mine["stage"], matches[i]["stage"]);
      EXPECT_EQ(mine["deaths"], matches[i]["deaths"]);
      EXPECT_EQ(mine["champion"], matches[i]["champion"]);
    }
  }
  const nlohmann::json c1 = run.Client(1), c2 = run.Client(2);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(c1["matches"][i]["fighterKind"], 2);
  EXPECT_TRUE(c2["matches"][0]["fighter"].is_null());
  EXPECT_EQ(c2["matches"][1]["fighterKind"], 4);
}
}  // namespace

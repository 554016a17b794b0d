// Replays through the real binary: a finished match leaves a replay that plays the same match
// again, and a replay that is damaged, cut short or from another version is refused in one line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "match/replay.h"
#include "support/binary_run.h"

namespace fs = std::filesystem;

namespace {

const char* Binary() { return TestBinary(); }
std::string Slurp(const fs::path& p) { return SlurpFile(p); }

void Spill(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

struct Outcome {
  int code = -1;
  std::string err;
  nlohmann::json report;
};

Outcome Ragbrawl(const std::vector<std::string>& args, const fs::path& dir) {
  std::string cmd = std::string("'") + Binary() + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " --headless --report '" + (dir / "r.json").string() + "' >/dev/null 2>'" + (dir / "err.txt").string() + "'";
  fs::remove(dir / "r.json");
  const int status = std::system(cmd.c_str());
  Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir / "err.txt"), nullptr};
  if (fs::exists(dir / "r.json")) r.report = nlohmann::json::parse(Slurp(dir / "r.json"), nullptr, false);
  return r;
}

fs::path Fresh(const std::string& name) { return FreshTestFolder(name); }

TEST(ReplayRun, AFinishedMatchPlaysBackAsItWasAndBadFilesAreRefused) {
  if (!Binary()) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  const fs::path dir = Fresh("rb_replay");
  // Two levels and the way back to the lobby: one whole match, played by the autopilot.
  const Outcome played = Ragbrawl({"--scene", "ChallengeSingle1", "--autopilot", "--seconds", "80", "--seed", "3",
                               "--data-dir", (dir / "data").string()},
                              dir);
  ASSERT_EQ(played.code, 0) << played.err;
  ASSERT_EQ(played.report["matches"].size(), 1u) << played.report["sceneLoads"];
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir / "data" / "replays")) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);

  const Outcome again = Ragbrawl({"--replay", files[0].string(), "--data-dir", (dir / "other").string()}, dir);
  ASSERT_EQ(again.code, 0) << again.err;
  ASSERT_EQ(again.report["matches"].size(), 1u);
  const nlohmann::json& match = played.report["matches"][0];
  EXPECT_EQ(match, again.report["matches"][0]) << nlohmann::json::diff(match, again.report["matches"][0]).dump();
  size_t deaths = 0;
  for (const auto& e : match["events"]) deaths += e["type"] == "death";
  EXPECT_GE(deaths, 2u);  // a real fight, not two empty levels

  // What a replay file can go wrong with: each is refused with one line and exit code 2.
  const std::string good = Slurp(files[0]);
  Replay parsed;
  std::string why;
  ASSERT_TRUE(ParseReplay(good, parsed, why)) << why;
  Replay older = parsed;
  older.header.gameVersion = "0.0.1";
  std::string flipped = good;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x10);
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"damaged", flipped}, {"cut short", good.substr(0, good.size() * 2 / 3)}, {"another version", EncodeReplay(older)},
      {"empty", ""}};
  for (const auto& [what, bytes] : bad) {
    SCOPED_TRACE(what);
    Spill(dir / "bad.rbr", bytes);
    const Outcome refused = Ragbrawl({"--replay", (dir / "bad.rbr").string(), "--data-dir", (dir / "other").string()}, dir);
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("bad.rbr"), std::string::npos) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
  }
}

}  // namespace

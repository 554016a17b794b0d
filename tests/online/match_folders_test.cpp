// A match process's data folder does not outlive it: the server removes it when it reaps the
// process however it ended, and at start removes the folders left by servers killed outright,
// only those it can tell are a match's and whose processes are gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "online/process_match.h"

namespace {
namespace fs = std::filesystem;
using Online::MatchFolderOwner;

struct TempDir {
  std::string path = (fs::temp_directory_path() / "ragbrawl-folders-XXXXXX").string();
  TempDir() { EXPECT_TRUE(::mkdtemp(path.data())); }
  ~TempDir() { fs::remove_all(path); }
};

long long DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

fs::path Folder(const fs::path& parent, const std::string& name, const std::string& owner) {
  fs::create_directories(parent / name / "Data");
  if (!owner.empty()) std::ofstream(parent / name / "owner") << owner;
  return parent / name;
}

std::string Owner(long long server, long long serverStart, long long match, long long matchStart) {
  return "ragbrawl-room " + std::to_string(server) + " " + std::to_string(serverStart) + " " + std::to_string(match) +
         " " + std::to_string(matchStart) + "\n";
}

TEST(MatchFolders, AtStartOnlyTheFoldersOfEndedMatchesGo) {
  TempDir dir;
  const fs::path at = dir.path;
  const long long me = ::getpid(), myStart = Online::ProcessStartTime(me), dead = DeadPid();
  ASSERT_GT(myStart, 0);
  EXPECT_EQ(Online::ProcessStartTime(dead), 0);
  Folder(at, "outside", Owner(dead, 5, 0, 0));
  const fs::path linkTarget = Folder(at, "outside", "");
  struct Case {
    const char* name;
    std::string owner;
    bool goes;
  } cases[] = {
      {"ragbrawl-room-bothdead", Owner(dead, 5, dead, 6), true},
      {"ragbrawl-room-neverstarted", Owner(dead, 5, 0, 0), true},
      {"ragbrawl-room-pidreused", Owner(me, myStart + 1, dead, 6), true},  // another process has the pid now
      {"ragbrawl-room-serverup", Owner(me, myStart, dead, 6), false},
      {"ragbrawl-room-matchup", Owner(dead, 5, me, myStart), false},
      {"ragbrawl-room-nomark", "", false},
      {"ragbrawl-room-garbage", "hello 1 2 3 4\n", false},
      {"ragbrawl-room-short", "ragbrawl-room 12\n", false},
      {"someone-else-XXXXXX", Owner(dead, 5, dead, 6), false},
  };
  for (const Case& c : cases) Folder(at, c.name, c.owner);
  fs::create_directory_symlink(linkTarget, at / "ragbrawl-room-link");  // a link is never followed
  std::ofstream(at / "ragbrawl-room-file") << Owner(dead, 5, dead, 6);

  EXPECT_EQ(Online::RemoveStaleMatchFolders(at.string()), 3);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(at / c.name), !c.goes) << c.name;
  EXPECT_TRUE(fs::is_symlink(at / "ragbrawl-room-link"));
  EXPECT_TRUE(fs::exists(linkTarget / "owner"));
  EXPECT_TRUE(fs::exists(at / "ragbrawl-room-file"));
  EXPECT_EQ(Online::RemoveStaleMatchFolders(at.string()), 0);
}

// The folders in the temporary folder whose owner file names this process as their server.
std::vector<std::pair<fs::path, MatchFolderOwner>> MyMatchFolders() {
  std::vector<std::pair<fs::path, MatchFolderOwner>> out;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path())) {
    MatchFolderOwner o;
    if (e.path().filename().string().starts_with("ragbrawl-room-") && Online::ReadMatchFolderOwner(e.path(), o) &&
        o.serverPid == ::getpid())
      out.emplace_back(e.path(), o);
  }
  return out;
}

TEST(MatchFolders, AMatchProcessKilledOutrightLeavesNoFolder) {
  const char* bin = std::getenv("RAGBRAWL_TEST_BINARY");
  if (!bin) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  ASSERT_TRUE(MyMatchFolders().empty());
  Online::MatchStart start;
  start.stage = "ChallengeSingle1";
  auto match = Online::StartProcessMatch({bin, "", 0}, "TESTKL", start, 3);
  ASSERT_TRUE(match);
  const auto mine = MyMatchFolders();
  ASSERT_EQ(mine.size(), 1u);
  const auto& [folder, owner] = mine.front();
  ASSERT_GT(owner.matchPid, 0);
  EXPECT_EQ(owner.matchStart, Online::ProcessStartTime(owner.matchPid));
  match->Tick();
  ASSERT_EQ(::kill(static_cast<pid_t>(owner.matchPid), SIGKILL), 0);
  // The room hears the process end and drops the match; the folder goes once it is reaped.
  Online::MatchEnd end;
  for (int i = 0; i < 500 && !match->TakeEnd(end); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(end.finished);
  match.reset();
  Online::WaitForMatchProcesses();
  EXPECT_FALSE(fs::exists(folder));
}
}  // namespace

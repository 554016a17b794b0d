// The report is written like every stored file: a kill at any moment of the write leaves the
// earlier report or the whole new one.
#include "app/report.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {
std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(ReportWrite, AKillAtAnyMomentLeavesTheOldReportOrTheWholeNewOne) {
  const fs::path dir = fs::path(::testing::TempDir()) / "rb_report_kill";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string target = (dir / "report.json").string();
  // Large enough that a kill often lands inside a write.
  const std::string a = "{\"a\": \"" + std::string(1 << 20, 'a') + "\"}\n";
  const std::string b = "{\"b\": \"" + std::string(3 << 18, 'b') + "\"}\n";
  ASSERT_TRUE(WriteReport(target, a));
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int n = 0;; ++n) WriteReport(target, n % 2 ? a : b);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(500, 40000)(rng)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const std::string now = Slurp(target);
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
  }
  // The killed writers' temporaries are all that is left beside it; nothing else was touched.
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_TRUE(e.path() == target || e.path().filename().string().rfind("report.json.tmp-", 0) == 0) << e.path();
}

}  // namespace

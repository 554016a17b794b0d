// The real binary: refused command lines, runs ended by a signal, and the same seed giving the
// same game.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

// Null when the variable is unset. Each test checks for that first and skips, because Start turns
// the result into a std::string, which must not be built from null.
const char* Binary() { return std::getenv("RAGBRAWL_TEST_BINARY"); }

// A file that can't be opened reads as an empty string, so a report that was never written shows
// up later as JSON that fails the is_object check.
std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  // Nothing can be escaped inside single quotes in a shell, so a quote in the text closes the
  // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Whatever an earlier run left under this name is deleted, so an err.txt or report read afterwards
// comes from the current run.
fs::path Fresh(const std::string& name) {
  const fs::path dir = fs::path(::testing::TempDir()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

struct Outcome {
  // Stays -1 when the shell that ran the command did not exit normally.
  int code = -1;
  std::string err;
};

// args are passed as they are (each quoted); prefix is put before the binary (env settings).
Outcome Start(const std::vector<std::string>& args, const fs::path& dir, const std::string& prefix = "") {
  // The prefix goes in unquoted so that the shell splits it into words. It has to end with a
  // space, or it would run into the binary's path.
  std::string cmd = prefix + Quote(Binary());
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " >/dev/null 2>" + Quote((dir / "err.txt").string());
  const int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir / "err.txt")};
}

TEST(RunTest, RefusedCommandLinesSayWhyInOneLineAndExitTwo) {
  if (!Binary()) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  const fs::path dir = Fresh("rb_refused");
  const std::string plain = (dir / "plain").string(), readOnly = (dir / "readonly.json").string(),
                    fifo = (dir / "fifo").string(), data = (dir / "data").string();
  std::ofstream(plain) << "x";
  std::ofstream(readOnly) << "{}";
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Opening a FIFO for writing normally blocks until a reader appears, so a run that merely tried
  // to open this report path would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string flag;  // named in the message
  };
  // Several values are well-formed numbers and still refused for their range: 1e308 is a finite
  // double, 1e-300 is above zero, and the long seed exceeds the largest 64-bit integer, about
  // 1.8e19.
  const std::vector<Case> cases = {
      {{"--seconds", "0x10"}, "--seconds"},
      {{"--seconds", " 1"}, "--seconds"},
      {{"--seconds", "10x"}, "--seconds"},
      {{"--seconds", "1e308"}, "--seconds"},
      {{"--seconds", "-1"}, "--seconds"},
      {{"--frame-dt", "1e-300"}, "--frame-dt"},
      {{"--frame-dt", "2"}, "--frame-dt"},
      {{"--seed", "0x10"}, "--seed"},
      {{"--seed", "99999999999999999999"}, "--seed"},
      {{"--data-dir", "/dev/null"}, "--data-dir"},
      {{"--data-dir", plain}, "--data-dir"},
      {{"--data-dir", plain + "/below"}, "--data-dir"},
      {{"--report", (dir / "missing" / "r.json").string()}, "--report"},
      {{"--report", "/proc/version"}, "--report"},
      {{"--report", readOnly}, "--report"},
      {{"--report", fifo}, "--report"},
      {{"--report", dir.string()}, "--report"},
      {{"--report", plain + "/r.json"}, "--report"},
  };
  for (const Case& c : cases) {
    // The base line is a complete one-second run, so the appended pair is the only reason for a
    // refusal.
    std::vector<std::string> args = {"--headless", "--scene", "SandboxEmpty", "--seconds", "1", "--data-dir", data};
    args.insert(args.end(), c.args.begin(), c.args.end());  // a later value of a flag wins
    const Outcome r = Start(args, dir);
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    EXPECT_EQ(r.code, 2);
    // The first newline must also be the last character. With empty output both sides are npos and
    // this passes; the prefix check below is what rejects that.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.err.rfind("ragbrawl: " + c.flag + " ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.args[1]), std::string::npos) << "names the value: " << r.err;
  }
  // A refusal must leave existing files as they were; opening either one with truncation would
  // have emptied it.
  EXPECT_EQ(Slurp(readOnly), "{}");
  EXPECT_EQ(Slurp(plain), "x");
}

TEST(RunTest, APlainWindowRunWithNoDisplayExitsTwo) {
  if (!Binary()) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  const fs::path dir = Fresh("rb_nodisplay");
  // Clearing DISPLAY alone is not enough, since a window could still open through Wayland, whose
  // socket is looked up in XDG_RUNTIME_DIR, or through a driver forced by SDL_VIDEODRIVER.
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER ";
  const Outcome r = Start({"--data-dir", (dir / "data").string()}, dir, noDisplay);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
}

// Reads the kernel's hexadecimal mask of caught signals, where signal n is bit n-1: SIGTERM, 15,
// is bit 14, or 0x4000. A process that has gone has no status file and gives false.
bool Catches(pid_t pid, int signal) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

TEST(RunTest, CtrlCAndTermEndAHeadlessRunWithAReportAndTheSignalsExitCode) {
  if (!Binary()) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  // The expected codes follow the shell convention of 128 plus the signal number: 128 + 2 = 130
  // and 128 + 15 = 143.
  for (auto [signal, code, name] : {std::tuple{SIGINT, 130, "SIGINT"}, std::tuple{SIGTERM, 143, "SIGTERM"}}) {
    SCOPED_TRACE(name);
    const fs::path dir = Fresh(std::string("rb_signal_") + name);
    const std::string report = (dir / "report.json").string(), data = (dir / "data").string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child asks for 365 days of play, so only the signal can end it in time. If exec fails,
    // _exit leaves without running the test program's exit handlers or flushing its copied
    // buffers.
    if (pid == 0) {
      std::freopen("/dev/null", "w", stderr);
      ::execl(Binary(), Binary(), "--headless", "--autopilot", "--seconds", "31536000", "--data-dir", data.c_str(),
              "--report", report.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Wait until the run has its handler (start-up may take a while under the sanitizers).
    for (int i = 0; i < 6000 && !Catches(pid, signal); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait gives up after about 60 seconds. A signal sent before the handler exists would kill
    // the process by default, and exec resets caught signals, so a set bit belongs to the binary
    // itself.
    ASSERT_TRUE(Catches(pid, signal));
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed instead of ending";
    EXPECT_EQ(WEXITSTATUS(status), code);
    // With exceptions turned off, a missing or cut-off report gives a discarded value, which the
    // next check turns into a plain failure.
    const auto j = nlohmann::json::parse(Slurp(report), nullptr, false);
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["interrupted"], true);
    EXPECT_EQ(j["signal"], name);
    // Settings stay a whole file.
    if (fs::exists(fs::path(data) / "settings.json")) {
      EXPECT_TRUE(nlohmann::json::parse(Slurp(fs::path(data) / "settings.json"), nullptr, false).is_object());
    }
  }
}

pid_t Spawn(const std::vector<std::string>& args, const fs::path& err) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen(err.c_str(), "w", stderr);
    std::vector<char*> argv{const_cast<char*>(Binary())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(Binary(), argv.data());
    ::_exit(127);
  }
  return pid;
}

struct Ended {
  int code = -1;    // the exit code, or -1 when a signal ended it
  int signal = 0;   // the signal that ended it
};

Ended Wait(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return {};
  if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
  return {-1, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// A window run (no screenshot) ended by Ctrl-C or SIGTERM says so in its report and exit code,
// like a headless one.
TEST(RunTest, CtrlCAndTermEndAWindowRunWithTheFlagAndTheSignalsExitCode) {
  if (!Binary()) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no DISPLAY (scripts/test runs this under xvfb-run)";
  for (auto [signal, code, name] : {std::tuple{SIGINT, 130, "SIGINT"}, std::tuple{SIGTERM, 143, "SIGTERM"}}) {
    SCOPED_TRACE(name);
    const fs::path dir = Fresh(std::string("rb_window_signal_") + name);
    const pid_t pid = Spawn({"--scene", "SandboxEmpty", "--data-dir", (dir / "data").string(), "--report",
                             (dir / "report.json").string()},
                            dir / "err.txt");
    ASSERT_GT(pid, 0);
    // The first drawn frame of the camera-less sandbox says so: the loop is running.
    for (int i = 0; i < 6000 && Slurp(dir / "err.txt").find("no camera") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, signal);
    const Ended e = Wait(pid);
    EXPECT_EQ(e.code, code) << Slurp(dir / "err.txt");
    const auto j = nlohmann::json::parse(Slurp(dir / "report.json"), nullptr, false);
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["interrupted"], true);
    EXPECT_EQ(j["signal"], name);
  }
}

// The handler is the first thing a run installs: a signal as soon as it is there (the first scene
// load is still going) ends the run with a report. A second signal right after it waits for the
// report, which is then whole.
TEST(RunTest, AnEarlySignalAndADoubleSignalStillLeaveAWholeReport) {
  if (!Binary()) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  for (const bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "two signals" : "one signal");
    const fs::path dir = Fresh("rb_early_signal");
    const fs::path report = dir / "report.json";
    std::ofstream(report) << "{\"old\": true}\n";
    const pid_t pid = Spawn({"--headless", "--autopilot", "--seconds", "31536000", "--data-dir",
                             (dir / "data").string(), "--report", report.string()},
                            dir / "err.txt");
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 600000 && !Catches(pid, SIGTERM); ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
    ::kill(pid, SIGTERM);
    if (twice) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ::kill(pid, SIGTERM);
    }
    const Ended e = Wait(pid);
    if (twice) {
      // Ends by the second signal once the writes are done (or by 143 if they were done first).
      EXPECT_TRUE(e.signal == SIGTERM || e.code == 143) << e.code << " " << e.signal;
    } else {
      EXPECT_EQ(e.code, 143) << Slurp(dir / "err.txt");
    }
    const auto j = nlohmann::json::parse(Slurp(report), nullptr, false);
    ASSERT_TRUE(j.is_object()) << Slurp(report);
    EXPECT_EQ(j["interrupted"], true);
    EXPECT_EQ(j["signal"], "SIGTERM");
  }
}

// A report with the wall-clock figures taken out.
nlohmann::json GameReport(const std::vector<std::string>& args, const std::string& name) {
  const fs::path dir = Fresh(name);
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--headless", "--data-dir", (dir / "data").string(), "--report", (dir / "r.json").string()});
  const Outcome r = Start(all, dir);
  // ASSERT macros need a void function, so a bad exit is only recorded here; the caller's
  // is_object check stops the test.
  EXPECT_EQ(r.code, 0) << r.err;
  auto j = nlohmann::json::parse(Slurp(dir / "r.json"), nullptr, false);
  if (!j.is_object()) return j;
  j.erase("wallSeconds");
  j.erase("realTimeFactor");
  return j;
}

TEST(RunTest, TheSameSeedPlaysTheSameGame) {
  if (!Binary()) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  const std::vector<std::vector<std::string>> games = {
      {"--scene", "ChallengeSingle1", "--seconds", "15", "--seed", "11"},
      {"--autopilot", "--seconds", "40", "--seed", "5"},  // lobby, loading scene, a stage
  };
  for (const auto& game : games) {
    SCOPED_TRACE(game[1]);
    // Each run gets its own empty data directory, so settings saved by the first cannot influence
    // the second.
    const nlohmann::json a = GameReport(game, "rb_seed_a"), b = GameReport(game, "rb_seed_b");
    ASSERT_TRUE(a.is_object());
    // Two games that never advanced would also compare equal, so some progress is demanded first.
    EXPECT_GT(a["physicsSteps"].get<long long>(), 0);
    if (game[0] == "--autopilot") {
      EXPECT_GE(a["sceneLoadCount"].get<long long>(), 3) << a["sceneLoads"];
    }
    EXPECT_EQ(a, b) << "diff: " << nlohmann::json::diff(a, b).dump();
  }
}

}  // namespace

namespace {

// The fight runs in fixed ticks whatever the drawing frame: lobby, loading scene and a stage at
// three frame times give one report, apart from the frames drawn.
TEST(RunTest, EveryFrameTimePlaysTheSameFight) {
  if (!Binary()) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  const std::vector<std::string> game = {"--autopilot", "--seconds", "25", "--seed", "4"};
  nlohmann::json first;
  for (const char* dt : {"0.0166666666666667", "0.0333333333333333", "0.00694444444444444"}) {
    SCOPED_TRACE(dt);
    std::vector<std::string> args = game;
    args.insert(args.end(), {"--frame-dt", dt});
    nlohmann::json r = GameReport(args, "rb_rate");
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r["ticks"], 1500);
    r.erase("frames");
    if (first.is_null()) first = r;
    else EXPECT_EQ(first, r) << "diff: " << nlohmann::json::diff(first, r).dump();
  }
  EXPECT_GE(first["sceneLoadCount"].get<long long>(), 3) << first["sceneLoads"];
}

}  // namespace

/*
 * Runs a room's match in a child process and talks to it through two non-blocking pipes on the
 * child's standard input and output. Seats and commands collect in a buffer that Tick sends;
 * TakeSnapshot and TakeEnd first read what has arrived, then hand it to the room. When a match
 * object goes, its process joins a list shared under a mutex, and Sweep collects it and deletes
 * its data folder. An owner file in each folder names the server and match processes, so that
 * folders left behind can be recognised and removed later.
 */
#include "online/process_match.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "online/match_pipe.h"

extern char** environ;

namespace Online {
namespace {
constexpr size_t kMaxPending = 1u << 20;  // bytes for a match that has fallen that far behind
constexpr size_t kMaxWaitingEvents = 8192;
constexpr double kStopSeconds = 2;         // a match process that outlives its room longer is killed
// Must stay the same as the start of the mkdtemp template in ProcessMatch::Start, or
// RemoveStaleMatchFolders no longer finds the folders.
constexpr const char* kFolderPrefix = "ragbrawl-room-";
constexpr const char* kOwnerFile = "owner";
constexpr const char* kOwnerWord = "ragbrawl-room";

// From /proc/PID/stat; a zombie is not running.
long long StartTime(long long pid) {
  if (pid <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself hold spaces or parentheses, so the
  // fields are counted from the last one.
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(text.substr(paren + 1));
  std::string state, skip;
  fields >> state;
  // The state is field 3; skipping 18 more passes fields 4 to 21, and the next one read is field
  // 22, the start time.
  for (int i = 0; i < 18; ++i) fields >> skip;  // ppid .. itrealvalue
  long long start = 0;
  fields >> start;
  return state == "Z" || state == "X" || !fields ? 0 : start;
}

// A pid can be reused after its process ends, so the start time must match as well. The test for
// start > 0 matters because StartTime returns 0 for a process that is gone, which would otherwise
// equal an unset start.
bool Running(long long pid, long long start) { return start > 0 && StartTime(pid) == start; }

// Replaces the whole file with one line: the word, then the server's pid and start time, then the
// match's. ReadMatchFolderOwner expects this order.
void WriteOwner(const std::string& folder, const MatchFolderOwner& o) {
  std::ofstream(std::filesystem::path(folder) / kOwnerFile)
      << kOwnerWord << ' ' << o.serverPid << ' ' << o.serverStart << ' ' << o.matchPid << ' ' << o.matchStart << '\n';
}

// Match processes whose rooms have closed, until they have exited.
struct Ending {
  pid_t pid = 0;
  std::string dataDir;
  std::chrono::steady_clock::time_point since;
  bool killed = false;
};
std::mutex g_endingMutex;
std::vector<Ending> g_ending;

// Collects the ones that have exited (their data folders go with them); kills the slow ones.
size_t Sweep() {
  std::lock_guard lock(g_endingMutex);
  const auto now = std::chrono::steady_clock::now();
  for (size_t i = 0; i < g_ending.size();) {
    Ending& e = g_ending[i];
    int status = 0;
    // waitpid returns 0 only while the child still runs; its pid or an error both mean there is
    // nothing left to wait for. A pid of 0 marks a match that was never started, and must be
    // caught first because waitpid would take it to mean a child in the caller's process group.
    if (e.pid <= 0 || ::waitpid(e.pid, &status, WNOHANG) != 0) {
      std::error_code ec;
      if (!e.dataDir.empty()) std::filesystem::remove_all(e.dataDir, ec);
      g_ending.erase(g_ending.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // A killed process stays in the list until a later sweep has collected it; the flag keeps the
    // signal from being sent again.
    if (!e.killed && std::chrono::duration<double>(now - e.since).count() > kStopSeconds) {
      ::kill(e.pid, SIGKILL);
      e.killed = true;
    }
    ++i;
  }
  return g_ending.size();
}

// The inner block releases the mutex before Sweep locks it again; holding it across the call would
// lock a non-recursive mutex twice.
void Reap(pid_t pid, const std::string& dataDir) {
  {
    std::lock_guard lock(g_endingMutex);
    g_ending.push_back({pid, dataDir, std::chrono::steady_clock::now(), false});
  }
  Sweep();
}

class ProcessMatch final : public RoomMatch {
 public:
  ProcessMatch(const ProcessMatchConfig& cfg, std::string code, std::string stage)
      : cfg_(cfg), code_(std::move(code)), stage_(std::move(stage)) {}
  ~ProcessMatch() override {
    if (toChild_ >= 0) ::close(toChild_);  // end of input: the match process stops
    if (fromChild_ >= 0) ::close(fromChild_);
    // Waited for elsewhere: a room's thread holds other rooms and must not wait for this one.
    Reap(pid_, dataDir_);
  }

  // Returns false on failure and leaves the cleanup to the destructor, which closes whatever pipe
  // ends were stored and has the folder removed through Reap.
  bool Start(unsigned long long seed) {
    std::string dir = (std::filesystem::temp_directory_path() / "ragbrawl-room-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own buffer.
    if (!::mkdtemp(dir.data())) return Fail("no folder for its data: " + std::string(std::strerror(errno)));
    dataDir_ = dir;
    // Written before the spawn with match pid 0, so the folder already names its server if that
    // ends before the second write adds the match.
    MatchFolderOwner owner{::getpid(), StartTime(::getpid()), 0, 0};
    WriteOwner(dataDir_, owner);
    int down[2], up[2];
    // Close-on-exec keeps these ends out of other match processes. A stray copy of the write end
    // would keep this child from seeing end of input when the room closes. The copies made by
    // adddup2 on descriptors 0 and 1 stay open in the child.
    if (::pipe2(down, O_CLOEXEC) != 0) return Fail("no pipe");
    if (::pipe2(up, O_CLOEXEC) != 0) {
      ::close(down[0]);
      ::close(down[1]);
      return Fail("no pipe");
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, down[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, up[1], STDOUT_FILENO);
    std::vector<std::string> args = {cfg_.program, "--room-match", "--seed", std::to_string(seed), "--scene", stage_,
                                     "--data-dir", dataDir_};
    if (!cfg_.serverHost.empty())
      args.insert(args.end(), {"--host", cfg_.serverHost, "--port", std::to_string(cfg_.serverPort)});
    // argv points into the strings of args, so args must be complete before this and must not
    // change until the spawn returns.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int err = ::posix_spawn(&pid_, cfg_.program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(down[0]);
    ::close(up[1]);
    // Stored before err is checked, so the destructor closes them after a failed spawn too.
    toChild_ = down[1];
    fromChild_ = up[0];
    if (err != 0) {
      // The pid is unspecified after a failed spawn; 0 tells Sweep that there is no process to
      // wait for.
      pid_ = 0;
      return Fail("cannot start " + cfg_.program + ": " + std::strerror(err));
    }
    owner.matchPid = pid_;
    owner.matchStart = StartTime(pid_);
    WriteOwner(dataDir_, owner);
    ::fcntl(toChild_, F_SETFL, ::fcntl(toChild_, F_GETFL) | O_NONBLOCK);
    ::fcntl(fromChild_, F_SETFL, ::fcntl(fromChild_, F_GETFL) | O_NONBLOCK);
    return true;
  }

  // Only queued here, as in Command: the next Tick sends it ahead of its own frame, so the match
  // has seats and commands before the tick they apply to.
  void SetHuman(int seat, bool human, uint8_t kind) override {
    const uint8_t b[3] = {static_cast<uint8_t>(seat), static_cast<uint8_t>(human), kind};
    MatchPipe::Append(pending_, MatchPipe::Kind::Human, b);
  }
  void Command(int seat, const FighterCommand& c) override {
    const WireCommand w = WireCommand::From(c);
    const uint8_t b[4] = {static_cast<uint8_t>(seat), static_cast<uint8_t>(w.x), static_cast<uint8_t>(w.z), w.buttons};
    MatchPipe::Append(pending_, MatchPipe::Kind::Command, b);
  }
  void Tick() override {
    if (dead_ || ended_) return;
    MatchPipe::Append(pending_, MatchPipe::Kind::Tick, {});
    Write();
  }
  // At most a snapshot's worth of events at a time; a match that fell behind and caught up at
  // once leaves the rest for the next ones, none lost.
  void TakeSnapshot(Snapshot& out) override {
    Read();
    // latest_ is kept and copied, so a call with no new snapshot repeats the last state; its
    // events wait separately in events_.
    out = latest_;
    const size_t n = std::min(events_.size(), SnapshotCodec::kMaxEvents);
    out.events.assign(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(n));
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(n));
  }
  StageBounds Bounds() const override { return {}; }
  // Reports the end once: the flag is cleared here, and later calls return false.
  bool TakeEnd(MatchEnd& out) override {
    Read();
    if (!endReady_) return false;
    endReady_ = false;
    out = end_;
    return true;
  }

 private:
  // Always returns false so that Start can return its result directly. Once ended_ is set it does
  // nothing, so just the first failure is logged.
  bool Fail(const std::string& why) {
    if (ended_) return false;
    net::Server::Log("room " + code_ + ": match process: " + why);
    dead_ = ended_ = endReady_ = true;  // the room goes on between matches, without a result
    return false;
  }
  void Write() {
    size_t at = 0;
    while (at < pending_.size()) {
      const ssize_t n = ::write(toChild_, pending_.data() + at, pending_.size() - at);
      if (n > 0) {
        at += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // The pipe is full. The unsent rest, perhaps starting in the middle of a frame, stays in
      // pending_ and goes out first at the next Tick.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      Fail("it stopped reading (" + std::string(n < 0 ? std::strerror(errno) : "closed") + ")");
      break;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    // A bare tick is 5 bytes and a command 9, so the limit of 1048576 bytes is some 209715 unsent
    // ticks.
    if (pending_.size() > kMaxPending && !dead_) Fail("it has fallen too far behind the room's ticks");
  }
  void Read() {
    uint8_t buf[1 << 15];
    for (;;) {
      const ssize_t n = ::read(fromChild_, buf, sizeof buf);
      if (n > 0) {
        in_.insert(in_.end(), buf, buf + n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) Fail("it ended before its match did");
      break;
    }
    const bool ok = MatchPipe::Take(in_, [this](MatchPipe::Kind k, std::span<const uint8_t> b) {
      if (ended_) return;  // nothing after the summary belongs to the match
      if (k == MatchPipe::Kind::Snapshot) {
        QuantisedSnapshot q;
        if (!SnapshotCodec::Decode(b, nullptr, q)) {
          // Logged for the first bad snapshot only; each bad one is dropped and latest_ keeps the
          // state before it.
          if (!badSnapshot_) net::Server::Log("room " + code_ + ": match process: a snapshot that does not read");
          badSnapshot_ = true;
          return;
        }
        Snapshot s = SnapshotCodec::Dequantise(q, StageBounds{});
        // One read may bring several snapshots, and just the newest state survives in latest_.
        // Events are moved to a queue of their own so that those of the replaced snapshots still
        // reach the room.
        for (MatchEvent& e : s.events) events_.push_back(e);
        if (events_.size() > kMaxWaitingEvents) {
          if (!eventsDropped_) net::Server::Log("room " + code_ + ": match process: events dropped, it ran far ahead");
          eventsDropped_ = true;
          // The oldest events go: with 8200 waiting, the first 8 are erased.
          events_.erase(events_.begin(), events_.end() - static_cast<std::ptrdiff_t>(kMaxWaitingEvents));
        }
        s.events.clear();
        latest_ = std::move(s);
      } else if (k == MatchPipe::Kind::Summary) {
        end_.summary.assign(b.begin(), b.end());
        // Parsing without exceptions turns invalid text into a value that is not an object, which
        // gives champion seat -1.
        const nlohmann::json j = nlohmann::json::parse(end_.summary, nullptr, false);
        end_.finished = true;
        end_.championSeat = j.is_object() ? j.value("championSeat", -1) : -1;
        ended_ = endReady_ = true;
      }
    });
    if (!ok && !dead_) Fail("a frame of impossible length");
  }

  ProcessMatchConfig cfg_;
  std::string code_, stage_;
  std::string dataDir_;
  pid_t pid_ = 0;
  int toChild_ = -1, fromChild_ = -1;
  bool dead_ = false, badSnapshot_ = false, eventsDropped_ = false;
  bool ended_ = false, endReady_ = false;  // the match is over; the room has not heard it yet
  MatchEnd end_;
  std::vector<uint8_t> pending_, in_;
  Snapshot latest_;
  std::deque<MatchEvent> events_;
};
}  // namespace

long long ProcessStartTime(long long pid) { return StartTime(pid); }

// Fills out only when it returns true. A match pid of 0 is accepted, as the file holds that until
// the match has been started.
bool ReadMatchFolderOwner(const std::string& folder, MatchFolderOwner& out) {
  std::ifstream in(std::filesystem::path(folder) / kOwnerFile);
  std::string word;
  MatchFolderOwner o;
  if (!(in >> word >> o.serverPid >> o.serverStart >> o.matchPid >> o.matchStart) || word != kOwnerWord) return false;
  if (o.serverPid <= 0 || o.serverStart <= 0 || o.matchPid < 0) return false;
  out = o;
  return true;
}

int RemoveStaleMatchFolders(const std::string& parent) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path where = parent.empty() ? fs::temp_directory_path(ec) : fs::path(parent);
  if (ec) return 0;
  int removed = 0;
  for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (!p.filename().string().starts_with(kFolderPrefix)) continue;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link with a matching name is skipped, as is a
    // folder of another user.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    MatchFolderOwner o;
    if (!ReadMatchFolderOwner(p.string(), o)) continue;  // not one this game made
    // Either process still running keeps the folder, so a match that outlives its server does not
    // lose its data.
    if (Running(o.serverPid, o.serverStart) || (o.matchPid > 0 && Running(o.matchPid, o.matchStart))) continue;
    // A separate error code: the loop ends when ec is set, and one folder that cannot be removed
    // should not stop the others.
    std::error_code rec;
    fs::remove_all(p, rec);
    if (!rec) ++removed;
  }
  if (removed > 0)
    net::Server::Log("serve: removed " + std::to_string(removed) + " data folder" + (removed == 1 ? "" : "s") +
                     " of match processes that ended without their server");
  return removed;
}

// Acts only when the owner file names the calling process as the match, by pid and start time; any
// other folder is left alone.
void RemoveOwnMatchFolder(const std::string& folder) {
  MatchFolderOwner o;
  if (folder.empty() || !ReadMatchFolderOwner(folder, o) || o.matchPid != ::getpid()) return;
  if (o.matchStart != StartTime(::getpid())) return;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

void WaitForMatchProcesses() {
  const auto start = std::chrono::steady_clock::now();
  // Sweep kills after 2 seconds, so waiting up to 3 leaves about one more to collect the killed
  // processes.
  while (Sweep() > 0 && std::chrono::steady_clock::now() - start < std::chrono::duration<double>(kStopSeconds + 1))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::unique_ptr<RoomMatch> StartProcessMatch(const ProcessMatchConfig& config, const std::string& code,
                                             const MatchStart& start, unsigned long long seed) {
  // A match process that has ended (or crashed) makes writes to its pipe fail, not end the server.
  static std::once_flag ignorePipe;
  std::call_once(ignorePipe, [] { ::signal(SIGPIPE, SIG_IGN); });
  // Sweeping happens at starts, at room ends and in WaitForMatchProcesses, with no timer, so each
  // new match also collects earlier ones.
  Sweep();
  auto m = std::make_unique<ProcessMatch>(config, code, start.stage);
  if (!m->Start(seed)) return nullptr;
  return m;
}

}  // namespace Online

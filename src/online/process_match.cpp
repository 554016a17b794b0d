#include "online/process_match.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "online/match_pipe.h"

extern char** environ;

namespace Online {
namespace {
constexpr size_t kMaxPending = 1u << 20;  // bytes for a match that has fallen that far behind

class ProcessMatch final : public RoomMatch {
 public:
  ProcessMatch(const ProcessMatchConfig& cfg, std::string code) : cfg_(cfg), code_(std::move(code)) {}
  ~ProcessMatch() override {
    if (toChild_ >= 0) ::close(toChild_);  // end of input: the match process stops
    if (fromChild_ >= 0) ::close(fromChild_);
    if (pid_ > 0) {
      int status = 0;
      bool gone = false;
      for (int i = 0; i < 200 && !gone; ++i) {
        gone = ::waitpid(pid_, &status, WNOHANG) == pid_;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!gone) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
    std::error_code ec;
    if (!dataDir_.empty()) std::filesystem::remove_all(dataDir_, ec);
  }

  bool Start(unsigned long long seed) {
    std::string dir = (std::filesystem::temp_directory_path() / "ragbrawl-room-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return Fail("no folder for its data: " + std::string(std::strerror(errno)));
    dataDir_ = dir;
    int down[2], up[2];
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
    const std::string seedText = std::to_string(seed), humans = std::to_string(cfg_.humans);
    std::vector<std::string> args = {cfg_.program, "--room-match", "--seed", seedText, "--room-humans", humans,
                                     "--data-dir", dataDir_};
    if (!cfg_.stage.empty()) args.insert(args.end(), {"--scene", cfg_.stage});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int err = ::posix_spawn(&pid_, cfg_.program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(down[0]);
    ::close(up[1]);
    toChild_ = down[1];
    fromChild_ = up[0];
    if (err != 0) {
      pid_ = 0;
      return Fail("cannot start " + cfg_.program + ": " + std::strerror(err));
    }
    ::fcntl(toChild_, F_SETFL, ::fcntl(toChild_, F_GETFL) | O_NONBLOCK);
    ::fcntl(fromChild_, F_SETFL, ::fcntl(fromChild_, F_GETFL) | O_NONBLOCK);
    return true;
  }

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
    if (dead_) return;
    MatchPipe::Append(pending_, MatchPipe::Kind::Tick, {});
    Write();
  }
  void TakeSnapshot(Snapshot& out) override {
    Read();
    out = latest_;
    out.events = std::move(events_);
    events_.clear();
  }
  StageBounds Bounds() const override { return {}; }

 private:
  bool Fail(const std::string& why) {
    net::Server::Log("room " + code_ + ": match process: " + why);
    dead_ = true;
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
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      Fail("it stopped reading (" + std::string(n < 0 ? std::strerror(errno) : "closed") + ")");
      break;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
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
      if (n == 0 && !dead_) Fail("it ended");
      break;
    }
    const bool ok = MatchPipe::Take(in_, [this](MatchPipe::Kind k, std::span<const uint8_t> b) {
      if (k == MatchPipe::Kind::Snapshot) {
        QuantisedSnapshot q;
        if (!SnapshotCodec::Decode(b, nullptr, q)) {
          if (!badSnapshot_) net::Server::Log("room " + code_ + ": match process: a snapshot that does not read");
          badSnapshot_ = true;
          return;
        }
        Snapshot s = SnapshotCodec::Dequantise(q, StageBounds{});
        for (MatchEvent& e : s.events) events_.push_back(e);
        if (events_.size() > SnapshotCodec::kMaxEvents * 4)
          events_.erase(events_.begin(), events_.end() - SnapshotCodec::kMaxEvents * 4);
        s.events.clear();
        latest_ = std::move(s);
      } else if (k == MatchPipe::Kind::Summary && cfg_.onSummary) {
        cfg_.onSummary(code_, std::string(b.begin(), b.end()));
      }
    });
    if (!ok && !dead_) Fail("a frame of impossible length");
  }

  ProcessMatchConfig cfg_;
  std::string code_;
  std::string dataDir_;
  pid_t pid_ = 0;
  int toChild_ = -1, fromChild_ = -1;
  bool dead_ = false, badSnapshot_ = false;
  std::vector<uint8_t> pending_, in_;
  Snapshot latest_;
  std::vector<MatchEvent> events_;
};
}  // namespace

std::unique_ptr<RoomMatch> StartProcessMatch(const ProcessMatchConfig& config, const std::string& code,
                                             unsigned long long seed) {
  auto m = std::make_unique<ProcessMatch>(config, code);
  if (!m->Start(seed)) return nullptr;
  return m;
}

}  // namespace Online

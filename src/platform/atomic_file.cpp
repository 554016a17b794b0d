#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <system_error>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {
std::string Describe(const std::string& what, const std::filesystem::path& file, int err) {
  return what + " " + file.string() + ": " + std::strerror(err);
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// A fresh suffix for each temporary: the process id alone repeats across runs (always 1 in a
// container), so a stale file from an earlier run could otherwise take the name for good.
std::string TempSuffix() {
  static unsigned counter = 0;
  // Seeded once per process. If random_device throws, the seed built from process id and clocks is
  // used instead.
  static std::mt19937 rng = [] {
    std::seed_seq seed{static_cast<unsigned>(::getpid()),
                       static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()),
                       static_cast<unsigned>(std::time(nullptr))};
    try {
      std::random_device device;
      return std::mt19937(device() ^ static_cast<unsigned>(
                                         std::chrono::steady_clock::now().time_since_epoch().count()));
    } catch (const std::exception&) {
      return std::mt19937(seed);
    }
  }();
  char random[16];
  // Lower-case hex matters: IsTemporaryName accepts a to f but not A to F.
  std::snprintf(random, sizeof random, "%08x", static_cast<unsigned>(rng()));
  // Gives, for example, ".tmp-412-0-1c9e03ab"; the counter separates names within one run, the
  // random part those of different runs.
  return ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + random;
}

// Whether a file name is one of our temporaries, in this form or the older "<pid>-<n>" one.
bool IsTemporaryName(const std::string& name, const std::string& base) {
  const std::string marker = ".tmp-";
  // Also guarantees that rest below is not empty, which front() needs.
  if (name.size() <= base.size() + marker.size()) return false;
  if (name.compare(0, base.size(), base) != 0 || name.compare(base.size(), marker.size(), marker) != 0)
    return false;
  const std::string rest = name.substr(base.size() + marker.size());
  // For base "save.json", "save.json.tmp-412-0-1c9e03ab" passes, while "save.json.tmp-old" fails
  // on its first character and is left alone.
  if (rest.front() < '0' || rest.front() > '9' || rest.find('-') == std::string::npos) return false;
  for (char c : rest)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return false;
  return true;
}

// The writer's process id in a temporary's name ("<name>.tmp-<pid>-…"), or 0.
long WriterOf(const std::string& name) {
  const size_t at = name.rfind(".tmp-");
  if (at == std::string::npos) return 0;
  const std::string rest = name.substr(at + 5);
  long pid = 0;
  for (char c : rest.substr(0, rest.find('-'))) {
    if (c < '0' || c > '9' || pid > 1000000000L) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// A temporary is left over when its writer is gone, or when it is older than any save could take
// (process ids repeat: in a container every run is process 1). This process writes nothing while
// it cleans up, so its own id counts as gone too.
bool LeftOver(const std::filesystem::directory_entry& entry, const std::string& name) {
  const long pid = WriterOf(name);
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return true;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  std::error_code ec;
  const auto written = entry.last_write_time(ec);
  if (ec) return false;
  return std::filesystem::file_time_type::clock::now() - written > AtomicFile::kTemporaryLifetime;
}

int RemoveMatching(const std::filesystem::path& folder, const std::string* base) {
  std::error_code ec;
  int removed = 0;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return 0;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    bool match = false;
    if (base) {
      match = IsTemporaryName(name, *base);
    } else {
      const size_t at = name.rfind(".tmp-");
      match = at != std::string::npos && at > 0 && IsTemporaryName(name, name.substr(0, at));
    }
    if (!match) continue;
    std::error_code typeError;
    if (!entry.is_regular_file(typeError) || entry.is_symlink(typeError)) continue;
    if (!LeftOver(entry, name)) continue;  // another game's save in flight
    if (std::filesystem::remove(entry.path(), typeError)) ++removed;
  }
  return removed;
}
}  // namespace

namespace AtomicFile {
bool Write(const std::filesystem::path& target, std::string_view text, std::string& error) {
  // The rename replaces whatever entry has the name, a link included: nothing is written through one.
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // Same folder as the target: rename is only atomic within one file system.
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 32 && fd < 0; ++attempt) {
    temp = dir / (target.filename().string() + TempSuffix());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = Describe("cannot create", temp, errno);
    return false;
  }
  auto fail = [&](const char* what) {
    error = Describe(what, temp, errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot flush");
  if (::close(fd) != 0) {
    error = Describe("cannot close", temp, errno);
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = Describe("cannot replace", target, errno);
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable; the new contents are already safe if this fails.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
#ifdef __EMSCRIPTEN__
  // In the browser the files live in memory over IndexedDB: the page copies the change there now.
  EM_ASM({ if (Module.ragbrawlPersist) Module.ragbrawlPersist(); });
#endif
  return true;
}

ReadResult Read(const std::filesystem::path& file, std::string& out, std::string& error,
                std::size_t maxBytes, Links links) {
  // Look before opening: opening a FIFO waits for a writer, opening a device may do things.
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    error = Describe("cannot look at", file, errno);
    return ReadResult::Failed;
  }
  if (S_ISLNK(st.st_mode) && links == Links::Refuse) {
    error = file.string() + " is a symbolic link";
    return ReadResult::NotRegular;
  }
  if (S_ISLNK(st.st_mode)) {
    if (::stat(file.c_str(), &st) != 0) {
      error = file.string() + " is a symbolic link to nothing";
      return ReadResult::NotRegular;
    }
  }
  if (!S_ISREG(st.st_mode)) {
    error = file.string() + " is " + KindOf(st.st_mode);
    return ReadResult::NotRegular;
  }
  // O_NONBLOCK in case something else was put there since: it keeps a FIFO from blocking.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                                          (links == Links::Refuse ? O_NOFOLLOW : 0));
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    error = Describe("cannot open", file, errno);
    return ReadResult::Failed;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = file.string() + " is " + KindOf(st.st_mode);
    ::close(fd);
    return ReadResult::NotRegular;
  }
  if (static_cast<std::size_t>(st.st_size) > maxBytes) {
    error = file.string() + " is too large (" + std::to_string(st.st_size) + " bytes)";
    ::close(fd);
    return ReadResult::Failed;
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Describe("cannot read", file, errno);
      ::close(fd);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > maxBytes) {  // grew while we read
      error = file.string() + " is too large";
      ::close(fd);
      return ReadResult::Failed;
    }
  }
  ::close(fd);
  out = std::move(text);
  return ReadResult::Ok;
}

std::filesystem::path AsideName(const std::filesystem::path& file) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::filesystem::path aside = file;
  aside += std::string(".corrupt-") + stamp;
  std::error_code ec;
  // The stamp has whole seconds, so a second file within the same second gets "-2", then "-3".
  // symlink_status makes a dangling link count as taken.
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)); ++n) {
    aside = file;
    aside += std::string(".corrupt-") + stamp + "-" + std::to_string(n);
  }
  return aside;
}

bool MoveAside(const std::filesystem::path& file, std::filesystem::path& aside, std::string& error) {
  aside = AsideName(file);
  if (::rename(file.c_str(), aside.c_str()) != 0) {
    error = Describe("cannot rename", file, errno);
    return false;
  }
  return true;
}

int RemoveStaleTemporaries(const std::filesystem::path& target) {
  std::filesystem::path dir = target.parent_path();
  // A bare file name has no parent path; its folder is the current one.
  if (dir.empty()) dir = ".";
  const std::string base = target.filename().string();
  return RemoveMatching(dir, &base);
}

int RemoveStaleTemporariesIn(const std::filesystem::path& folder) { return RemoveMatching(folder, nullptr); }
}  // namespace AtomicFile

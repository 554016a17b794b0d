#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {
std::string Describe(const std::string& what, const std::filesystem::path& file, int err) {
  return what + " " + file.string() + ": " + std::strerror(err);
}
}  // namespace

namespace AtomicFile {
bool Write(const std::filesystem::path& target, std::string_view text, std::string& error) {
  static unsigned counter = 0;
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // Same folder as the target: rename is only atomic within one file system.
  const std::filesystem::path temp =
      dir / (target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
             std::to_string(counter++));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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
                std::size_t maxBytes) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    error = Describe("cannot open", file, errno);
    return ReadResult::Failed;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = file.string() + " is not a regular file";
    ::close(fd);
    return ReadResult::Failed;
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
}  // namespace AtomicFile

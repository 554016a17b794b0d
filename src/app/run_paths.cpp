#include "app/run_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// Creates and removes a scratch file in folder: the one sure test that files can be made there
// (permissions, read-only mounts and pseudo file systems such as /proc all show up).
std::string ProbeFolder(const fs::path& folder) {
  std::string name = (folder / ".ragbrawl-probe-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(name.c_str());
  return {};
}
}  // namespace

std::string CheckDataFolder(const std::string& dir) {
  const fs::path folder(dir);
  std::error_code ec;
  if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) return "is not a folder";
  fs::create_directories(folder, ec);
  if (ec) return "cannot be created: " + ec.message();
  if (!fs::is_directory(folder, ec)) return "is not a folder";
  if (std::string why = ProbeFolder(folder); !why.empty()) return "takes no new files: " + why;
  return {};
}

std::string CheckOutputFile(const std::string& file) {
  if (file == "-") return {};
  fs::path path(file);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "is a folder";
    if (!S_ISREG(st.st_mode)) return "is not a plain file";
    if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) return "is read-only";
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec)))
      if (fs::path real = fs::canonical(path, ec); !ec) path = real;  // the file the link names is replaced
  } else if (errno != ENOENT) {
    return std::string("cannot be written: ") + std::strerror(errno);
  }
  // The new file is made beside the old one and renamed over it: the folder must take new files.
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return "is in a folder that does not exist (" + folder.string() + ")";
  if (std::string why = ProbeFolder(folder); !why.empty()) return "cannot be written in " + folder.string() + ": " + why;
  return {};
}

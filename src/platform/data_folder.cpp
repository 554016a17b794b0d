#include "platform/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/debug.h"

namespace {
std::filesystem::path& Current() {
  static std::filesystem::path folder;
  return folder;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::filesystem::path HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::filesystem::path Choose(std::string_view cliDir) {
  if (!cliDir.empty()) return std::filesystem::path(std::string(cliDir));
  if (std::string dir = Env("RAGBRAWL_DATA_DIR"); !dir.empty()) return dir;
  // XDG says a relative value is to be ignored.
  if (std::filesystem::path xdg = Env("XDG_DATA_HOME"); xdg.is_absolute()) return xdg / "ragbrawl";
  if (std::filesystem::path home = HomeFolder(); !home.empty())
    return home / ".local" / "share" / "ragbrawl";
  Debug::Log("Data folder: no home folder found; using ./ragbrawl-data");
  return "ragbrawl-data";
}

void Create(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder / "Data", ec);
  if (ec) Debug::Log("Data folder " + folder.string() + " cannot be created: " + ec.message());
  // Only what a killed write left: another game sharing the folder may be saving right now.
  const int stale = AtomicFile::RemoveStaleTemporariesIn(folder) + AtomicFile::RemoveStaleTemporariesIn(folder / "Data") +
                    AtomicFile::RemoveStaleTemporariesIn(folder / "replays");
  if (stale > 0)
    Debug::Log("Data folder: removed " + std::to_string(stale) + " temporary file(s) left by an ended run");
}

// Names whose last read or write failed and was logged; the game retries every frame, and one
// line per failure is enough until the name works again.
std::set<std::string, std::less<>>& Failing() {
  static std::set<std::string, std::less<>> names;
  return names;
}

void LogFailure(char what, std::string_view relative, const std::string& message) {
  if (Failing().emplace(what + std::string(relative)).second) Debug::Log(message);
}

void Recovered(char what, std::string_view relative) {
  if (auto it = Failing().find(what + std::string(relative)); it != Failing().end()) Failing().erase(it);
}

// A folder, FIFO, device or link where a game file belongs is moved out of the way (once, with one
// line), so the file can be written and read again instead of failing for ever. A link is never
// followed, even to a regular file: writing through it would overwrite some other file.
void MoveAsideIfNotAFile(std::string_view relative, const std::filesystem::path& file) {
  std::error_code ec;
  const auto own = std::filesystem::symlink_status(file, ec);
  if (ec || !std::filesystem::exists(own) || std::filesystem::is_regular_file(own)) return;
  std::filesystem::path aside;
  std::string error;
  if (AtomicFile::MoveAside(file, aside, error)) {
    Debug::Log("Data folder: \"" + std::string(relative) + "\" was not a regular file; moved to " + aside.string());
  } else {
    LogFailure('m', relative, "Data folder: \"" + std::string(relative) + "\" is not a regular file and cannot be moved aside: " + error);
  }
}

// The file a game-relative name stands for, or nothing when the name could leave the folder.
std::optional<std::filesystem::path> Locate(std::string_view relative) {
  const std::filesystem::path& folder = Current();
  if (folder.empty()) {
    Debug::Log("Data folder not set; cannot use \"" + std::string(relative) + "\"");
    return std::nullopt;
  }
  std::string_view rest = relative;
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  std::filesystem::path file = folder;
  bool ok = !rest.empty();
  while (ok && !rest.empty()) {
    const size_t cut = rest.find_first_of("/\\");
    const std::string_view segment = rest.substr(0, cut);
    ok = !segment.empty() && segment != "." && segment != ".." &&
         segment.find('\0') == std::string_view::npos;
    file /= std::string(segment);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    if (cut != std::string_view::npos && rest.empty()) ok = false;  // trailing separator
  }
  if (!ok) {
    Debug::Log("Data folder: refused the file name \"" + std::string(relative) + "\"");
    return std::nullopt;
  }
  return file;
}
}  // namespace

std::filesystem::path DataFolder::Resolve(std::string_view cliDir) {
  std::filesystem::path folder = Choose(cliDir);
  std::error_code ec;
  // Absolute now, so a later change of the working folder cannot move it.
  if (std::filesystem::path absolute = std::filesystem::absolute(folder, ec); !ec) folder = absolute;
  Set(folder);
  return folder;
}

void DataFolder::Set(const std::filesystem::path& folder) {
  Current() = folder;
  Failing().clear();
  if (!folder.empty()) Create(folder);  // empty unsets; it must not create ./Data
}

const std::filesystem::path& DataFolder::Path() { return Current(); }

bool DataFolder::WriteTextFile(std::string_view relative, std::string_view text) {
  const auto file = Locate(relative);
  if (!file) return false;
  std::error_code ec;
  std::filesystem::create_directories(file->parent_path(), ec);
  MoveAsideIfNotAFile(relative, *file);
  std::string error;
  if (!AtomicFile::Write(*file, text, error)) {
    LogFailure('w', relative, "Data folder: \"" + std::string(relative) + "\" not written: " + error);
    return false;
  }
  Recovered('w', relative);
  Recovered('m', relative);
  return true;
}

bool DataFolder::ReadTextFile(std::string_view relative, std::string& out) {
  const auto file = Locate(relative);
  if (!file) return false;
  std::string error;
  switch (AtomicFile::Read(*file, out, error, AtomicFile::kMaxBytes, AtomicFile::Links::Refuse)) {
    case AtomicFile::ReadResult::Ok: Recovered('r', relative); return true;
    case AtomicFile::ReadResult::Missing: return false;
    case AtomicFile::ReadResult::NotRegular:
      MoveAsideIfNotAFile(relative, *file);
      return false;
    case AtomicFile::ReadResult::Failed:
      LogFailure('r', relative, "Data folder: \"" + std::string(relative) + "\" not read: " + error);
      return false;
  }
  return false;
}

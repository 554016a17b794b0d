#pragma once
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/debug.h"

// A fresh folder under the system temp folder, removed with everything in it at the end.
struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ragbrawl-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

inline bool Logged(std::string_view part) {
  for (const auto& line : Debug::Lines())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// Writers for temporaries' names: a process that lives until the end of the scope, and the id of
// one that has ended.
struct OtherProcess {
  pid_t pid = ::fork();
  OtherProcess() {
    if (pid == 0) {
      ::pause();
      ::_exit(0);
    }
  }
  ~OtherProcess() { End(); }
  pid_t End() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    return pid;
  }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;
};

// Makes a file look written minutes ago.
inline void Age(const std::filesystem::path& file, std::chrono::minutes age) {
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - age);
}

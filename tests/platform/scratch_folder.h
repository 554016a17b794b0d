#pragma once
#include <stdlib.h>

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

#pragma once
// For tests that run the real binary (RAGBRAWL_TEST_BINARY, set by CTest): its path, a file's
// bytes, and a fresh folder of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

inline const char* TestBinary() { return std::getenv("RAGBRAWL_TEST_BINARY"); }

inline std::string SlurpFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The process id keeps two checkouts testing on one machine out of each other's folders.
inline std::filesystem::path FreshTestFolder(const std::string& name) {
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

#pragma once
#include <string>
#include <string_view>
#include <vector>

// The engine's debug log: plain lines on stderr, also kept in memory for tests and the report.
namespace Debug {
void Log(std::string_view message);
// Lines logged since start (or since ClearLog).
const std::vector<std::string>& Lines();
void ClearLog();
// Silence stderr (the memory copy is kept); used by tests that expect noisy logs.
void SetEcho(bool echo);
}  // namespace Debug

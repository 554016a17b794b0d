#pragma once
#include <string>
#include <string_view>
#include <vector>

// The engine's debug log: plain lines on stderr, also kept in memory for tests and the report.
// A line that comes again and again is written its first few times only; after that it is
// counted, and "… repeated N times: <line>" is written at 10, 100, 1000, … and by FlushRepeats.
namespace Debug {
constexpr long long kRepeatsShown = 3;
void Log(std::string_view message);
// Writes the count of every line held back since its last summary (at the end of a run).
void FlushRepeats();
// Lines logged since start (or since ClearLog), repeats held back as above. Logging is safe from
// any thread; read the lines when no other thread logs.
const std::vector<std::string>& Lines();
// Also forgets the repeat counts.
void ClearLog();
// Silence stderr (the memory copy is kept); used by tests that expect noisy logs.
void SetEcho(bool echo);
}  // namespace Debug

#include "platform/debug.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace {
std::vector<std::string>& Store() {
  static std::vector<std::string> lines;
  return lines;
}
bool g_echo = true;
// The server's network threads log too; one lock keeps lines whole and the counts right.
std::mutex g_logMutex;
constexpr size_t kMaxLines = 20000;  // a runaway logger must not eat the memory

// How often each line came; sorted, so that the summaries come out in the same order every run.
struct Repeat {
  long long count = 0;
  long long reported = 0;  // the count the last summary gave
};
std::map<std::string, Repeat, std::less<>>& Repeats() {
  static std::map<std::string, Repeat, std::less<>> repeats;
  return repeats;
}
constexpr size_t kMaxTracked = 4096;  // distinct lines past this are written as they come

void Emit(std::string_view line) {
  auto& lines = Store();
  if (lines.size() < kMaxLines) lines.emplace_back(line);
  if (g_echo) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
}

void Summarise(std::string_view message, Repeat& r) {
  Emit("… repeated " + std::to_string(r.count) + " times: " + std::string(message));
  r.reported = r.count;
}

bool PowerOfTen(long long n) {
  while (n >= 10 && n % 10 == 0) n /= 10;
  return n == 1;
}
}  // namespace

namespace Debug {
void Log(std::string_view message) {
  const std::lock_guard lock(g_logMutex);
  auto& repeats = Repeats();
  auto it = repeats.find(message);
  if (it == repeats.end()) {
    if (repeats.size() < kMaxTracked) repeats.emplace(std::string(message), Repeat{1, 0});
    Emit(message);
    return;
  }
  Repeat& r = it->second;
  ++r.count;
  if (r.count <= kRepeatsShown) Emit(message);
  else if (PowerOfTen(r.count)) Summarise(message, r);
}

void FlushRepeats() {
  const std::lock_guard lock(g_logMutex);
  for (auto& [message, r] : Repeats())
    if (r.count > kRepeatsShown && r.count != r.reported) Summarise(message, r);
}

const std::vector<std::string>& Lines() { return Store(); }
void ClearLog() {
  const std::lock_guard lock(g_logMutex);
  Store().clear();
  Repeats().clear();
}
void SetEcho(bool echo) {
  const std::lock_guard lock(g_logMutex);
  g_echo = echo;
}
}  // namespace Debug

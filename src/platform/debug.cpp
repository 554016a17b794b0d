#include "platform/debug.h"

#include <cstdio>

namespace {
std::vector<std::string>& Store() {
  static std::vector<std::string> lines;
  return lines;
}
bool g_echo = true;
constexpr size_t kMaxLines = 20000;  // a runaway logger must not eat the memory
}  // namespace

namespace Debug {
void Log(std::string_view message) {
  auto& lines = Store();
  if (lines.size() < kMaxLines) lines.emplace_back(message);
  if (g_echo) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
  }
}
const std::vector<std::string>& Lines() { return Store(); }
void ClearLog() { Store().clear(); }
void SetEcho(bool echo) { g_echo = echo; }
}  // namespace Debug

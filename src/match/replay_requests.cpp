/*
 * Holds one pending play request and one encoder callback in file-level state: a newer request
 * replaces one not yet taken, and taking a request clears its flag, so it is handed over once.
 */
#include "match/replay_requests.h"

namespace {
std::filesystem::path g_play;
bool g_hasPlay = false;
std::function<bool(std::string&, std::string&)> g_current;
}  // namespace

namespace ReplayRequests {
void RequestPlay(const std::filesystem::path& file) {
  g_play = file;
  g_hasPlay = true;
}
bool TakePlay(std::filesystem::path& file) {
  if (!g_hasPlay) return false;
  g_hasPlay = false;
  file = std::move(g_play);
  return true;
}
void SetCurrent(std::function<bool(std::string&, std::string&)> current) { g_current = std::move(current); }
bool Current(std::string& fileName, std::string& bytes) { return g_current && g_current(fileName, bytes); }
}  // namespace ReplayRequests

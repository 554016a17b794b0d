/*
 * Turns a path as the game writes it into an existing file under one root folder. Find checks the
 * text and unifies the separators, then tries the kind's extensions in order, and finally resolves
 * links to see where the file really lies. The root is a single shared value, so changing it
 * affects every later search.
 */
#include "platform/resource_path.h"

#include <algorithm>
#include <span>
#include <string>
#include <system_error>

#include "platform/debug.h"

namespace {
std::filesystem::path& RootPath() {
#ifdef __EMSCRIPTEN__
  static std::filesystem::path root = "/assets";  // the page's preloaded data file
#else
  static std::filesystem::path root = RAGBRAWL_ASSET_DIR;
#endif
  return root;
}

std::span<const char* const> Extensions(ResourceKind kind) {
  // The order is the priority: when both files exist, .wav wins.
  static constexpr const char* sound[] = {".wav", ".ogg"};
  static constexpr const char* json[] = {".json"};
  if (kind == ResourceKind::Sound) return sound;
  return json;
}

// Rebuilds the path with '/' between segments: "UI\a" becomes "UI/a". A doubled or trailing
// separator makes an empty segment and is refused.
bool SafeSegments(std::string_view path, std::string& relative) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  relative.clear();
  size_t start = 0;
  for (;;) {
    const size_t cut = path.find_first_of("/\\", start);
    const std::string_view segment = path.substr(start, cut == std::string_view::npos ? cut : cut - start);
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find('\0') != std::string_view::npos)
      return false;
    if (!relative.empty()) relative += '/';
    relative += segment;
    if (cut == std::string_view::npos) return true;
    start = cut + 1;
  }
}

// Guards against links inside the root that point elsewhere.
bool Inside(const std::filesystem::path& file, const std::filesystem::path& root) {
  std::error_code ec;
  const auto realFile = std::filesystem::canonical(file, ec);
  if (ec) return false;
  const auto realRoot = std::filesystem::canonical(root, ec);
  if (ec) return false;
  // Compares whole path elements, not characters, so a root "/x/assets" does not match
  // "/x/assets2/a.wav". The root itself does not count as inside.
  auto [rootEnd, fileIt] = std::mismatch(realRoot.begin(), realRoot.end(), realFile.begin(), realFile.end());
  return rootEnd == realRoot.end() && fileIt != realFile.end();
}
}  // namespace

std::optional<std::filesystem::path> ResourcePath::Find(std::string_view path, ResourceKind kind) {
  std::string relative;
  if (!SafeSegments(path, relative)) {
    Debug::Log("Resources: refused the path \"" + std::string(path) + "\"");
    return std::nullopt;
  }
  const std::filesystem::path& root = RootPath();
  for (const char* extension : Extensions(kind)) {
    // The extension is appended, not swapped: "hit.v2" looks for "hit.v2.wav".
    std::filesystem::path file = root / (relative + extension);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    if (!Inside(file, root)) {
      Debug::Log("Resources: \"" + std::string(path) + "\" leads outside the asset folder");
      return std::nullopt;
    }
    return file;
  }
  return std::nullopt;
}

void ResourcePath::SetRoot(const std::filesystem::path& root) { RootPath() = root; }

const std::filesystem::path& ResourcePath::Root() { return RootPath(); }

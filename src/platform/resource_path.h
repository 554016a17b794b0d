#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

// The kinds of asset the game loads by path.
enum class ResourceKind { Sound, AudioMixer, Material };

// Finds assets under the asset root for paths written the game's way: "声音\UI\钟声1", with
// '\' or '/' between folders and no extension (the file's own is found: .wav or .ogg for
// sounds, .json for mixers and materials).
class ResourcePath {
 public:
  ResourcePath() = delete;

  // The file, or nothing when there is none of that kind (not logged: callers may try another
  // path). Paths that could leave the root (absolute, "..", ".", empty segments) are refused
  // with a log line and touch no file.
  static std::optional<std::filesystem::path> Find(std::string_view path, ResourceKind kind);
  // Defaults to the build's assets folder.
  static void SetRoot(const std::filesystem::path& root);
  static const std::filesystem::path& Root();
};

#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// The application's data folder: stored settings and the files the game writes
// ("/Data/Role.json", "/Audio.json").
class DataFolder {
 public:
  DataFolder() = delete;

  // Picks the folder: cliDir (from --data-dir) if not empty, else $RAGBRAWL_DATA_DIR, else
  // $XDG_DATA_HOME/ragbrawl, else ~/.local/share/ragbrawl. Creates it and its "Data" folder,
  // makes it current and returns it. A folder that cannot be created is logged; files written
  // there later fail with their own log lines. Temporary files a killed write left in the folder
  // and its "Data" folder are removed (not those of another game's save in flight).
  static std::filesystem::path Resolve(std::string_view cliDir);
  // Makes folder current (and creates it and "Data"), for tests and embedding; empty unsets it.
  static void Set(const std::filesystem::path& folder);
  // The current folder; empty before Resolve or Set.
  static const std::filesystem::path& Path();

  // relative is a name inside the folder as the game writes it, e.g. "/Data/Role.json".
  // Names that leave the folder ("..", empty or "." segments) are refused with a log line.
  // The write is atomic; missing subfolders are created. Anything but a regular file in the
  // file's place, such as a folder, a FIFO or a symbolic link (to anything), is moved aside first
  // with one log line; the folder itself may be a link. A failure is logged once until the name works again, however often it is retried.
  static bool WriteTextFile(std::string_view relative, std::string_view text);
  // False when the name is refused, the file is missing (no log) or cannot be read (logged
  // once). A non-regular file in its place is never opened; it is moved aside as above.
  static bool ReadTextFile(std::string_view relative, std::string& out);
};

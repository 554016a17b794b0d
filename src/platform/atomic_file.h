#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// Whole-file reads and crash-safe whole-file writes, shared by the settings store and the data folder.
namespace AtomicFile {
// Writes text to a temporary file next to target, flushes it to disk and renames it over target,
// so a reader sees either the old or the new contents, never half of one. On failure the target
// is untouched, the temporary file removed and error says why. A symbolic link in target's place
// is replaced by the file, never written through.
bool Write(const std::filesystem::path& target, std::string_view text, std::string& error);

enum class ReadResult {
  Ok,
  Missing,     // nothing at all there
  NotRegular,  // a folder, FIFO, device, socket or a symbolic link to one of those or to nothing
  Failed,      // a regular file that could not be read (permissions, size, I/O)
};
inline constexpr std::size_t kMaxBytes = 16u << 20;
// Stored files refuse links (a link could point the game at another program's file); assets follow them.
enum class Links { Follow, Refuse };
// Reads a regular file of at most maxBytes. Never opens anything but a regular file, so a FIFO
// or a device in the file's place cannot block or have side effects.
ReadResult Read(const std::filesystem::path& file, std::string& out, std::string& error,
                std::size_t maxBytes = kMaxBytes, Links links = Links::Follow);

// "<name>.corrupt-<time>", with a number added if that is taken: where a damaged file is kept.
std::filesystem::path AsideName(const std::filesystem::path& file);
// Renames file to "<name>.corrupt-<time>" (with a number added if that is taken). Only the
// directory entry moves: a symbolic link is moved, not what it points to. False and error when
// the rename fails.
bool MoveAside(const std::filesystem::path& file, std::filesystem::path& aside, std::string& error);

// A temporary older than this is left over whoever wrote it; a save takes milliseconds.
inline constexpr std::chrono::minutes kTemporaryLifetime{5};
// Removes the temporary files a killed Write left next to target ("<name>.tmp-<pid>-…"): those
// whose writer is gone (no such process, or this one) or older than kTemporaryLifetime, so another
// game's save in flight is left alone. Call it at start, before this process writes target.
// Returns how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& target);
// The same for every file name in folder: any such "<name>.tmp-<digits>-<digits>…" regular file.
int RemoveStaleTemporariesIn(const std::filesystem::path& folder);
}  // namespace AtomicFile

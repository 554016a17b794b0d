#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// Whole-file reads and crash-safe whole-file writes, shared by the settings store and the data folder.
namespace AtomicFile {
// Writes text to a temporary file next to target, flushes it to disk and renames it over target,
// so a reader sees either the old or the new contents, never half of one. On failure the target
// is untouched, the temporary file removed and error says why.
bool Write(const std::filesystem::path& target, std::string_view text, std::string& error);

enum class ReadResult { Ok, Missing, Failed };
// Reads a regular file of at most maxBytes. Missing means the file does not exist.
ReadResult Read(const std::filesystem::path& file, std::string& out, std::string& error,
                std::size_t maxBytes = 16u << 20);
}  // namespace AtomicFile

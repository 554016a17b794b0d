#pragma once
// Between the game's screens and whoever records and plays replays (the app): the lobby asks
// for a stored replay to be played, the result card for the running match's replay so far.
#include <filesystem>
#include <functional>
#include <string>

namespace ReplayRequests {
void RequestPlay(const std::filesystem::path& file);
// The file asked for since the last call, if any.
bool TakePlay(std::filesystem::path& file);

// The app hands in how to encode the running match's replay and how to name it.
void SetCurrent(std::function<bool(std::string& fileName, std::string& bytes)> current);
bool Current(std::string& fileName, std::string& bytes);
}  // namespace ReplayRequests

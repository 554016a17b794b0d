#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// Ints, floats and strings by key, persistent across runs in one JSON file.
//
// File format: one object, each key mapped to a one-member object naming its type:
//   {"LevelInt": {"int": 2}, "Volume": {"float": 0.5}, "levelString": {"string": "ChallengeSingle1"}}
// A key holds one value of one type; setting it with another type replaces it. Reading a key
// with a type other than its own returns the default, as if the key were missing, and logs one
// line naming the key, the value and the default (once, until the key is set again).
//
// A set that changes the value writes the whole file at once (temporary file, fsync, rename);
// a set that changes nothing touches no disk. Without Open() the settings live in memory only.
class StoredSettings {
 public:
  StoredSettings() = delete;

  // Loads the file (missing: empty settings). A corrupt or unreadable file, or anything but a
  // regular file in its place (a symbolic link too: the game never writes through one), is moved
  // aside to "<name>.corrupt-<time>" with a log line and the settings start empty. The entries
  // are read one by one: a bad one (a wrong form, NaN, a number out of range) is dropped with a
  // line naming its key, the good ones are kept, and the original file is kept as a copy once.
  static void Open(const std::filesystem::path& file);
  // Forgets the file and every value: the settings are empty and in memory only afterwards.
  static void Close();
  static bool IsOpen();
  static const std::filesystem::path& File();

  static void SetInt(std::string_view key, int value);
  static int GetInt(std::string_view key, int defaultValue = 0);
  // An on/off int: 1 on, 0 off. Any other value (2, -1) reads as the default, with one line
  // naming the key, the value and what is used; a missing key is the default without a word.
  static bool GetSwitch(std::string_view key, bool defaultOn = false);
  // Not-a-number and infinities cannot be stored in JSON; they are refused with a log line.
  static void SetFloat(std::string_view key, float value);
  static float GetFloat(std::string_view key, float defaultValue = 0.0f);
  // Strings (and keys) must be valid UTF-8; anything else is refused with a log line.
  static void SetString(std::string_view key, std::string_view value);
  static std::string GetString(std::string_view key, std::string_view defaultValue = "");
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();

  // Every change is already written; this retries a write that failed earlier.
  // True when the file holds the current values (or nothing is open).
  static bool Save();

  // The values as one compact JSON object {"key": value, ...}, for the report.
  static std::string ToJson();
  // Successful file writes since Open(); lets tests see that an unchanged set stays off the disk.
  static int WriteCount();
};

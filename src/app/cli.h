#pragma once
#include <string>

struct AppOptions {
  bool headless = false;
  std::string scene;            // empty: the lobby
  double seconds = 60;
  unsigned long long seed = 1;
  bool autopilot = false;
  std::string report;           // file name, "-" for stdout, empty for none
  std::string screenshot;
  int frames = 60;
  std::string dataDir;
  double frameDt = 1.0 / 60.0;
  bool showVersion = false;
  bool showHelp = false;
  bool listScenes = false;      // print the registered scene names and exit
};

// Ranges of the numbers on the command line. A run may be long (a year of game time at the
// smallest frame time is allowed), but never endless or a frame of no time at all.
constexpr double kMaxSeconds = 365.0 * 24 * 3600;
constexpr double kMinFrameDt = 0.0001;
constexpr double kMaxFrameDt = 1;
constexpr unsigned long long kMaxFrames = 1000000;

enum class ParseResult { Run, Exit, Error };

// Reads the command line; on Error, `error` says what was wrong.
ParseResult ParseCommandLine(int argc, const char* const* argv, AppOptions& out, std::string& error);
std::string HelpText();

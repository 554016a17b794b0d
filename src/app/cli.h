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
  int windowWidth = 1280;       // --window WxH
  int windowHeight = 720;
  std::string dataDir;
  double frameDt = 1.0 / 60.0;
  bool showVersion = false;
  bool showHelp = false;
  bool listScenes = false;      // print the registered scene names and exit
};

enum class ParseResult { Run, Exit, Error };

// Reads the command line; on Error, `error` says what was wrong.
ParseResult ParseCommandLine(int argc, const char* const* argv, AppOptions& out, std::string& error);
std::string HelpText();

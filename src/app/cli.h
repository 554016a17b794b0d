#pragma once
#include <string>
#include <vector>

struct AppOptions {
  bool headless = false;
  std::string scene;            // empty: the lobby
  double seconds = 60;
  unsigned long long seed = 1;
  bool autopilot = false;
  int seats = 1;        // human seats in the first stage (a shared screen, or the autopilot's)
  std::string replay;   // a replay file to play instead of the lobby
  std::string report;           // file name, "-" for stdout, empty for none
  std::string screenshot;
  int frames = 60;
  std::string dataDir;
  double frameDt = 1.0 / 60.0;
  bool frameDtGiven = false;    // a window then runs fixed frames of frameDt instead of real time
  int speed = 1;                // windowed fixed frames run per drawn frame
  bool showVersion = false;
  bool showHelp = false;
  bool listScenes = false;      // print the registered scene names and exit
  int windowWidth = 1280;       // --window-size, in screen points
  int windowHeight = 720;
  bool safeAreaSet = false;     // --safe-area: UI margins in pixels, left, top, right, bottom
  int safeArea[4] = {0, 0, 0, 0};
  bool secondsGiven = false;
  // --serve: the online server (page files and rooms) instead of a game.
  bool serve = false;
  std::string host = "127.0.0.1";
  int port = 8018;              // 0: any free port (printed)
  std::string webRoot;          // empty: the web build's folder
  std::vector<std::string> origins;  // pages allowed to open rooms, besides the server's own
  std::string certFile, keyFile;     // --cert/--key: https and wss
  int snapshotHz = 30;          // --serve: snapshots a second to each client (60 / a whole number)
  std::string autostart;        // --serve: a room starts its first match on this stage by itself
  int roomHumans = 1;           // with it, the humans a room waits for (10 s at most)
  std::string registry;         // --serve --registry redis://HOST:PORT: rooms across processes
  std::string publicUrl;        // --public ws://HOST:PORT: this process's address in the registry
  double drainSeconds = 300;    // --serve on SIGTERM: running matches may finish within this
  // --join HOST:PORT/CODE (or /new): play in a server's room.
  std::string join;
  int kind = -1;                // the kind to play (RoleType); -1: the room's pick
  std::string start;            // the room's creator starts matches on this stage,
  int matches = 1;              // and stays for this many (every client does)
  std::string server;           // --server HOST:PORT (or ws(s)://host:port): the lobby's rooms; empty: stored
  bool roomMatch = false;       // the match process a --serve room starts (pipe on stdin/stdout)
};

// Ranges of the numbers on the command line. A run may be long (a year of game time at the
// smallest frame time is allowed), but never endless or a frame of no time at all.
constexpr double kMaxSeconds = 365.0 * 24 * 3600;
constexpr double kMinFrameDt = 0.0001;
constexpr double kMaxFrameDt = 1;
constexpr unsigned long long kMaxFrames = 1000000;

enum class ParseResult { Run, Exit, Error };

// Reads the command line; on Error, `error` says what was wrong.
// "1280x720": two whole numbers from 1 to 16384. False for anything else.
bool ParseWindowSize(const std::string& text, int& width, int& height);
// "L,T,R,B": four whole numbers from 0 to 16384. False for anything else.
bool ParseSafeArea(const std::string& text, int (&insets)[4]);

ParseResult ParseCommandLine(int argc, const char* const* argv, AppOptions& out, std::string& error);
std::string HelpText();

#include "app/cli.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {
bool ParseDouble(const std::string& s, double& out) {
  try {
    size_t used = 0;
    out = std::stod(s, &used);
    return used == s.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}
bool ParseUnsigned(const std::string& s, unsigned long long& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, out);
  return !s.empty() && r.ec == std::errc() && r.ptr == e;
}
}  // namespace

std::string HelpText() {
  return "usage: ragbrawl [options]\n"
         "  (no options)          the game in a window, starting in the lobby\n"
         "  --headless            no window, silent audio, fixed frame delta\n"
         "  --scene NAME          start in scene NAME\n"
         "  --seconds S           simulated seconds to run headless (default 60)\n"
         "  --seed N              random seed (default 1)\n"
         "  --autopilot           a built-in driver plays the lobby and the player's fighter\n"
         "  --report FILE|-       write the run report as JSON\n"
         "  --screenshot FILE     render --frames N frames, save a PNG, exit\n"
         "  --frames N            frames to render before the screenshot (default 60)\n"
         "  --window WxH          window (and screenshot) size in pixels (default 1280x720)\n"
         "  --data-dir DIR        folder for settings and saved files\n"
         "  --frame-dt S          headless frame delta (default 1/60)\n"
         "  --list-scenes         print every scene name, one a line\n"
         "  --version, --help\n";
}

ParseResult ParseCommandLine(int argc, const char* const* argv, AppOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
        error = a + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") o.headless = true;
    else if (a == "--autopilot") o.autopilot = true;
    else if (a == "--version") o.showVersion = true;
    else if (a == "--help" || a == "-h") o.showHelp = true;
    else if (a == "--list-scenes") o.listScenes = true;
    else if (a == "--scene") {
      if (!value(o.scene)) return ParseResult::Error;
    } else if (a == "--report") {
      if (!value(o.report)) return ParseResult::Error;
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return ParseResult::Error;
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return ParseResult::Error;
    } else if (a == "--seconds") {
      if (!value(v)) return ParseResult::Error;
      if (!ParseDouble(v, o.seconds) || o.seconds < 0) {
        error = "--seconds wants a number of seconds >= 0, not \"" + v + "\"";
        return ParseResult::Error;
      }
    } else if (a == "--frame-dt") {
      if (!value(v)) return ParseResult::Error;
      if (!ParseDouble(v, o.frameDt) || o.frameDt <= 0 || o.frameDt > 0.1) {
        error = "--frame-dt wants seconds in (0, 0.1], not \"" + v + "\"";
        return ParseResult::Error;
      }
    } else if (a == "--seed") {
      if (!value(v)) return ParseResult::Error;
      if (!ParseUnsigned(v, o.seed)) {
        error = "--seed wants a non-negative integer, not \"" + v + "\"";
        return ParseResult::Error;
      }
    } else if (a == "--window") {
      if (!value(v)) return ParseResult::Error;
      const size_t x = v.find('x');
      unsigned long long w = 0, h = 0;
      if (x == std::string::npos || !ParseUnsigned(v.substr(0, x), w) || !ParseUnsigned(v.substr(x + 1), h) || w < 64 ||
          h < 64 || w > 8192 || h > 8192) {
        error = "--window wants WIDTHxHEIGHT in pixels (64 to 8192), not \"" + v + "\"";
        return ParseResult::Error;
      }
      o.windowWidth = static_cast<int>(w);
      o.windowHeight = static_cast<int>(h);
    } else if (a == "--frames") {
      if (!value(v)) return ParseResult::Error;
      unsigned long long n = 0;
      if (!ParseUnsigned(v, n) || n < 1 || n > 1000000) {
        error = "--frames wants a whole number from 1, not \"" + v + "\"";
        return ParseResult::Error;
      }
      o.frames = static_cast<int>(n);
    } else {
      error = "unknown option \"" + a + "\" (see --help)";
      return ParseResult::Error;
    }
  }
  if (o.showHelp || o.showVersion) return ParseResult::Exit;
  return ParseResult::Run;
}

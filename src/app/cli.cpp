/*
 * Reads the command line into AppOptions and refuses whatever does not fit. ParseCommandLine walks
 * the arguments once, left to right, and passes each value to a small strict parser that must use
 * up the whole text. The first bad argument ends the walk with a message for the caller to print.
 * Rules that join two options are tested after the walk, so the order in which options are typed
 * does not matter to them. Values are stored as they are read, so after an error the options may
 * be half filled and should not be used.
 */
#include "app/cli.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "online/registry.h"
#include "platform/net/net.h"
#include "content/stage_catalogue.h"
#include "platform/number_text.h"

namespace {
// A plain decimal number: digits with at most one point, nothing before or after (no sign,
// spaces, exponent, hex, "inf" or "nan").
bool ParseDecimal(const std::string& s, double& out) {
  // The shape is checked by counting: "5", ".5" and "5." get through, "." has no digit and "1.2.3"
  // has two points. As a minus sign is refused here, callers whose range starts at 0 test just the
  // upper end.
  size_t digits = 0, points = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.') ++points;
    else return false;
  }
  if (digits == 0 || points > 1) return false;
  return NumberText::Parse(s, out);
}
// from_chars takes no plus sign or leading space, and reports a number too big for the type. It
// stops at the first character that is not a digit, so the end test is what refuses "12a"; out
// already holds 12 by then, so use it only on success.
bool ParseUnsigned(const std::string& s, unsigned long long& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, out);
  return !s.empty() && r.ec == std::errc() && r.ptr == e;
}
// Builds the common wording, for example: --kind "9": wants a fighter kind from 0 to 5.
std::string Refused(const std::string& flag, const std::string& value, const std::string& wanted) {
  return flag + " \"" + value + "\": wants " + wanted;
}
// A whole number in [lo, hi] that fills the text exactly (no sign, no spaces).
bool ParseBoundedInt(std::string_view s, int lo, int hi, int& out) {
  // from_chars would accept a minus sign for an int, so "-0" would pass as 0 without this test.
  // Leading zeros are fine: "007" is 7.
  if (s.empty() || s.front() < '0' || s.front() > '9') return false;
  int v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
  // Written last, so a refused text leaves the caller's default in place.
  out = v;
  return true;
}
}  // namespace

// Splits at the first x, and the number parser refuses the rest: "1280x720x2" leaves "720x2" as
// the height, and "x720" has an empty width. Neither output changes unless both halves are good.
bool ParseWindowSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  int w = 0, h = 0;
  if (!ParseBoundedInt(std::string_view(text).substr(0, x), 1, 16384, w) ||
      !ParseBoundedInt(std::string_view(text).substr(x + 1), 1, 16384, h))
    return false;
  width = w;
  height = h;
  return true;
}

bool ParseSafeArea(const std::string& text, int (&insets)[4]) {
  int v[4];
  std::string_view rest(text);
  for (int i = 0; i < 4; ++i) {
    const size_t comma = rest.find(',');
    // The first three numbers need a comma after them and the fourth must have none. "1,2,3" fails
    // at i = 2 for want of a comma, "1,2,3,4,5" at i = 3 for having one.
    if ((i < 3) != (comma != std::string_view::npos)) return false;
    // For the last number comma is npos, and substr then takes all that is left.
    if (!ParseBoundedInt(rest.substr(0, comma), 0, 16384, v[i])) return false;
    rest = i < 3 ? rest.substr(comma + 1) : std::string_view();
  }
  // Copied once all four are good, so a bad text changes no inset.
  for (int i = 0; i < 4; ++i) insets[i] = v[i];
  return true;
}

// The defaults and limits quoted here are typed by hand; change them together with AppOptions and
// the checks in ParseCommandLine.
std::string HelpText() {
  return "usage: ragbrawl [options]\n"
         "  (no options)          the game in a window, starting in the lobby\n"
         "  --headless            no window, silent audio, fixed frame delta\n"
         "  --scene NAME          start in scene NAME\n"
         "  --seconds S           simulated seconds to run headless, up to a year (default 60)\n"
         "  --seed N              random seed (default 1)\n"
         "  --autopilot           a built-in driver plays the lobby and the player's fighter\n"
         "  --seats N             1 to 4 human seats in the first stage: keyboard halves, then pads\n"
         "                        (with --autopilot the driver plays every seat)\n"
         "  --replay FILE         play a saved replay (a window: space pauses, 2 and 4 speed up,\n"
         "                        arrows seek); with --headless it reproduces the match's report\n"
         "  --report FILE|-       write the run report as JSON\n"
         "  --screenshot FILE     render --frames N frames, save a PNG, exit\n"
         "  --frames N            frames to render before the screenshot (default 60)\n"
         "  --data-dir DIR        folder for settings and saved files\n"
         "  --list-scenes         print every scene name, one a line\n"
         "  --frame-dt S          frame delta, 0.0001 to 1 (default 1/60); in a window: fixed frames\n"
         "  --speed N             in a window: N fixed frames per drawn frame (fast-forward)\n"
         "  --window-size WxH     window size in screen points (default 1280x720)\n"
         "  --safe-area L,T,R,B   keep the UI this many pixels off each edge (try phone notches)\n"
         "  --serve               run the online server: the page's files and its rooms\n"
         "  --host H --port N     where --serve listens (default 127.0.0.1, 8018; port 0: any free)\n"
         "  --web-root DIR        the page's folder for --serve (default: the web build's)\n"
         "  --origin URL          another page origin allowed to open rooms (repeatable)\n"
         "  --cert FILE --key FILE  PEM certificate chain and key: --serve speaks https and wss\n"
         "                        (--serve: --speed N runs N ticks per 1/60 s, --report writes the\n"
         "                        rooms' matches at the end; a room's creator starts each match)\n"
         "  --autostart STAGE     --serve: a room starts its first match on STAGE by itself once\n"
         "                        --room-humans N have sat (at most 10 s after the first)\n"
         "  --snapshot-hz N       snapshots a second a room sends each client (default 30)\n"
         "  --registry redis://HOST:PORT  rooms across server processes: register there, send\n"
         "                        clients to the process that holds their room\n"
         "  --public ws://HOST:PORT  where clients reach this process (default: --host, --port)\n"
         "  --drain-seconds S     on SIGTERM, --serve opens no new rooms and lets running matches\n"
         "                        finish for up to S seconds (default 300; 0: stop at once)\n"
         "  --join HOST:PORT/CODE play in a server's room (CODE \"new\" opens one) in the window; with\n"
         "                        --headless --autopilot the driver plays the seat for --seconds or the match\n"
         "  --server HOST:PORT    the lobby's 创建房间 and 加入房间 server (default: the stored\n"
         "                        NetworkAddress, else 127.0.0.1:8018)\n"
         "  --kind N              --join: the kind to play, 0 to 5 (default: the room's pick)\n"
         "  --start STAGE         --join: as the room's creator, start a match on STAGE, again after\n"
         "                        each one until --matches N (default 1) have been played\n"
         "  --version, --help\n";
}

// A repeated option overwrites its earlier value, except --origin, which collects them.
ParseResult ParseCommandLine(int argc, const char* const* argv, AppOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& v) {
      // A following word that starts with two dashes is taken as the next option, so "--report
      // --headless" is an error and not a file called --headless. A single dash passes, which
      // "--report -" needs.
      if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0 || argv[i + 1][0] == '\0') {
        error = a + " needs a value";
        return false;
      }
      // Moves the loop's own index, so the value is not read again as an option.
      v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") o.headless = true;
    else if (a == "--autopilot") o.autopilot = true;
    else if (a == "--version") o.showVersion = true;
    else if (a == "--help" || a == "-h") o.showHelp = true;
    else if (a == "--list-scenes") o.listScenes = true;
    else if (a == "--serve") o.serve = true;
    else if (a == "--room-match") o.roomMatch = true;
    else if (a == "--join") {
      if (!value(o.join)) return ParseResult::Error;
    } else if (a == "--server") {
      if (!value(o.server)) return ParseResult::Error;
    } else if (a == "--snapshot-hz") {
      if (!value(v)) return ParseResult::Error;
      // The range test has to come first: it keeps 0 away from the remainder. 20 divides 60 and
      // passes, 25 leaves 10 and is refused.
      if (!ParseBoundedInt(v, 1, 60, o.snapshotHz) || 60 % o.snapshotHz != 0) {
        error = Refused(a, v, "snapshots a second that divide 60 (60, 30, 20, 15, ...)");
        return ParseResult::Error;
      }
    } else if (a == "--autostart" || a == "--start") {
      if (!value(v)) return ParseResult::Error;
      // RunApp parses before it calls Content::RegisterAll, so this look-up must not depend on
      // registered scenes.
      if (!Content::FindStage(v)) {
        std::string names;
        for (const Content::StageRow& row : Content::Stages()) names += std::string(names.empty() ? "" : ", ") + row.scene;
        error = Refused(a, v, "a stage: " + names);
        return ParseResult::Error;
      }
      (a == "--start" ? o.start : o.autostart) = v;
    } else if (a == "--kind") {
      if (!value(v)) return ParseResult::Error;
      if (!ParseBoundedInt(v, 0, 5, o.kind)) {
        error = Refused(a, v, "a fighter kind from 0 to 5");
        return ParseResult::Error;
      }
    } else if (a == "--matches") {
      if (!value(v)) return ParseResult::Error;
      if (!ParseBoundedInt(v, 1, 100, o.matches)) {
        error = Refused(a, v, "a whole number from 1 to 100");
        return ParseResult::Error;
      }
    } else if (a == "--room-humans") {
      if (!value(v)) return ParseResult::Error;
      if (!ParseBoundedInt(v, 1, 4, o.roomHumans)) {
        error = Refused(a, v, "a whole number from 1 to 4");
        return ParseResult::Error;
      }
    }
    else if (a == "--registry") {
      if (!value(v)) return ParseResult::Error;
      std::string host;
      int port = 0;
      // Host and port are read just to test the text; the address is stored whole.
      if (!Online::ParseRedisUrl(v, host, port)) {
        error = Refused(a, v, "a Redis address such as redis://127.0.0.1:6379 (no password, no database)");
        return ParseResult::Error;
      }
      o.registry = v;
    } else if (a == "--public") {
      if (!value(v)) return ParseResult::Error;
      net::Url u;
      // An address without a path has to come back from ParseUrl with the path "/", so a slash
      // typed at the end looks the same to the first test. The last one refuses it.
      if (!net::ParseUrl(v, u) || u.path != "/" || v.ends_with('/')) {
        error = Refused(a, v, "this server's address as clients reach it, such as ws://192.168.1.5:8018 (no path)");
        return ParseResult::Error;
      }
      o.publicUrl = v;
    } else if (a == "--drain-seconds") {
      if (!value(v)) return ParseResult::Error;
      // Both ends are allowed: 0 and 86400 pass.
      if (!ParseDecimal(v, o.drainSeconds) || o.drainSeconds > 86400) {
        error = Refused(a, v, "seconds from 0 to 86400 as a plain decimal number");
        return ParseResult::Error;
      }
    }
    else if (a == "--host") {
      if (!value(o.host)) return ParseResult::Error;
    } else if (a == "--cert") {
      if (!value(o.certFile)) return ParseResult::Error;
    } else if (a == "--key") {
      if (!value(o.keyFile)) return ParseResult::Error;
    } else if (a == "--web-root") {
      if (!value(o.webRoot)) return ParseResult::Error;
    } else if (a == "--origin") {
      if (!value(v)) return ParseResult::Error;
      // back() needs a text that is not empty, which value() has made sure of. A browser sends its
      // origin without a closing slash, so one typed here is refused.
      if (!(v.starts_with("http://") || v.starts_with("https://")) || v.back() == '/') {
        error = Refused(a, v, "a page origin such as http://192.168.1.5:8018 (scheme, host, port; no path)");
        return ParseResult::Error;
      }
      o.origins.push_back(v);
    } else if (a == "--port") {
      if (!value(v)) return ParseResult::Error;
      if (!ParseBoundedInt(v, 0, 65535, o.port)) {
        error = Refused(a, v, "a whole number from 0 to 65535");
        return ParseResult::Error;
      }
    }
    else if (a == "--scene") {
      if (!value(o.scene)) return ParseResult::Error;
    } else if (a == "--report") {
      if (!value(o.report)) return ParseResult::Error;
    } else if (a == "--replay") {
      if (!value(o.replay)) return ParseResult::Error;
    } else if (a == "--seats") {
      if (!value(v)) return ParseResult::Error;
      // Four is also the number of device names in OfferCommandLineSeats; raise them together.
      if (!ParseBoundedInt(v, 1, 4, o.seats)) {
        error = Refused(a, v, "a whole number from 1 to 4");
        return ParseResult::Error;
      }
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return ParseResult::Error;
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return ParseResult::Error;
    } else if (a == "--seconds") {
      if (!value(v)) return ParseResult::Error;
      if (!ParseDecimal(v, o.seconds) || o.seconds > kMaxSeconds) {
        error = Refused(a, v, "seconds from 0 to 31536000 (a year) as a plain decimal number");
        return ParseResult::Error;
      }
      // Tells a typed value from the default, even when both are 60.
      o.secondsGiven = true;
    } else if (a == "--frame-dt") {
      if (!value(v)) return ParseResult::Error;
      // The lower limit also protects RunHeadless, which divides the seconds by this value. At the
      // extremes, 31536000 / 0.0001 is about 3.2e11 frames, which fits its long long counter.
      if (!ParseDecimal(v, o.frameDt) || o.frameDt < kMinFrameDt || o.frameDt > kMaxFrameDt) {
        error = Refused(a, v, "seconds from 0.0001 to 1 as a plain decimal number");
        return ParseResult::Error;
      }
      o.frameDtGiven = true;
    } else if (a == "--speed") {
      if (!value(v)) return ParseResult::Error;
      if (!ParseBoundedInt(v, 1, 100, o.speed)) {
        error = Refused(a, v, "a whole number from 1 to 100");
        return ParseResult::Error;
      }
    } else if (a == "--seed") {
      if (!value(v)) return ParseResult::Error;
      // The full unsigned range is allowed; one more than the largest value overflows and is
      // refused.
      if (!ParseUnsigned(v, o.seed)) {
        error = Refused(a, v, "a whole number from 0 to 18446744073709551615");
        return ParseResult::Error;
      }
    } else if (a == "--window-size") {
      if (!value(v)) return ParseResult::Error;
      if (!ParseWindowSize(v, o.windowWidth, o.windowHeight)) {
        error = Refused(a, v, "WIDTHxHEIGHT, whole numbers from 1 to 16384");
        return ParseResult::Error;
      }
    } else if (a == "--safe-area") {
      if (!value(v)) return ParseResult::Error;
      if (!ParseSafeArea(v, o.safeArea)) {
        error = Refused(a, v, "LEFT,TOP,RIGHT,BOTTOM pixels, whole numbers from 0 to 16384");
        return ParseResult::Error;
      }
      o.safeAreaSet = true;
    } else if (a == "--frames") {
      if (!value(v)) return ParseResult::Error;
      unsigned long long n = 0;
      // Compared at full width before it is narrowed: 5000000000 is refused here instead of being
      // cut down to some other int. After the test the cast cannot lose anything.
      if (!ParseUnsigned(v, n) || n < 1 || n > kMaxFrames) {
        error = Refused(a, v, "a whole number from 1 to 1000000");
        return ParseResult::Error;
      }
      o.frames = static_cast<int>(n);
    } else {
      // Stray words end up here too, since there are no positional arguments.
      error = "unknown option \"" + a + "\" (see --help)";
      return ParseResult::Error;
    }
  }
  // Tested after the loop, so "--scene X --serve" and "--serve --scene X" are refused alike.
  if (o.serve && !o.scene.empty()) {
    error = "--serve: a room's creator picks the stage (--autostart STAGE starts one by itself)";
    return ParseResult::Error;
  }
  // The two differ when exactly one of the files was given; both or neither is fine.
  if (o.certFile.empty() != o.keyFile.empty()) {
    error = "--cert and --key go together";
    return ParseResult::Error;
  }
  // Decided last, so "--help" followed by a bad option is still an error.
  if (o.showHelp || o.showVersion) return ParseResult::Exit;
  return ParseResult::Run;
}

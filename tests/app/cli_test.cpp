/*
 * Checks the command line from two sides. In process, argument lists go through ParseCommandLine,
 * and single values through ParseWindowSize and ParseSafeArea, and the filled options are read
 * back. From outside, the binary named by RAGBRAWL_TEST_BINARY is run through a shell, and its
 * exit status and printed text are compared. Without that variable the tests that need the binary
 * skip themselves, and the window-size test leaves out its one shell run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/cli.h"
#include "content/content.h"
#include "platform/scene.h"

namespace {

// Reads until fread returns 0, which is the end of the command's stdout. A pipe that cannot be
// opened gives an empty string and the exit status is dropped, so a caller that cares about the
// status runs the command through std::system as well. stderr is captured only if the command
// itself redirects it.
std::string Output(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// The list is taken by value so the program name can be put in front, where argv[0] belongs:
// {"--help"} arrives as argc 2. No null pointer follows the last argument, unlike in main, so argc
// is the only bound.
ParseResult Parse(std::vector<const char*> args, AppOptions& o, std::string& err) {
  args.insert(args.begin(), "ragbrawl");
  return ParseCommandLine(static_cast<int>(args.size()), args.data(), o, err);
}

TEST(CommandLineTest, GoodAndBadArguments) {
  AppOptions o;
  std::string err;
  ASSERT_EQ(Parse({"--headless", "--scene", "SandboxEmpty", "--seconds", "2.5", "--seed", "9", "--report", "-",
                   "--frame-dt", "0.02", "--autopilot", "--speed", "8"},
                  o, err),
            ParseResult::Run);
  EXPECT_TRUE(o.headless && o.autopilot);
  EXPECT_EQ(o.scene, "SandboxEmpty");
  EXPECT_DOUBLE_EQ(o.seconds, 2.5);
  EXPECT_EQ(o.seed, 9u);
  EXPECT_DOUBLE_EQ(o.frameDt, 0.02);
  EXPECT_TRUE(o.frameDtGiven);
  EXPECT_EQ(o.speed, 8);

  // Many rows sit just past a limit: 65536 for a port, 18446744073709551616 (2^64) for the seed,
  // 31536001 for the seconds. Others are texts a lenient number parser would take, such as " 1",
  // "0x10", "+5" or "10x". "1e3" would be in range as 1000, so it is the exponent form that is
  // refused. "--scene" followed by "--headless" shows that a flag is not swallowed as a value.
  const std::vector<std::vector<const char*>> bad = {
      {"--bogus"}, {"--seconds"}, {"--seconds", "abc"}, {"--seconds", "-1"}, {"--seed", "-3"},
      {"--seed", "1x"}, {"--frame-dt", "0"}, {"--frames", "0"}, {"--scene", "--headless"},
      {"--seconds", "0x10"}, {"--seconds", " 1"}, {"--seconds", "1 "}, {"--seconds", "10x"},
      {"--seconds", "1e308"}, {"--seconds", "1e3"}, {"--seconds", "+5"}, {"--seconds", "inf"},
      {"--seconds", "nan"}, {"--seconds", "1..2"}, {"--seconds", "."}, {"--seconds", "31536001"},
      {"--frame-dt", "1e-300"}, {"--frame-dt", "0.00009"}, {"--frame-dt", "1.01"}, {"--seed", "0x10"},
      {"--seed", "18446744073709551616"}, {"--seed", " 5"}, {"--frames", "1000001"}, {"--report", ""},
      {"--speed", "0"}, {"--speed", "101"}, {"--speed", "fast"}, {"--port", "65536"}, {"--port", "-1"},
      {"--origin", "evil.example"}, {"--origin", "http://a.example/"}, {"--serve", "--cert", "c.pem"},
      {"--serve", "--key", "k.pem"}, {"--registry", "127.0.0.1:6379"}, {"--registry", "redis://:pw@r.example"},
      {"--registry", "redis://r.example:65536"}, {"--registry", "redis://r.example/2"},
      {"--public", "http://a.example"}, {"--public", "ws://a.example:8018/r"}, {"--drain-seconds", "-1"},
      {"--drain-seconds", "86401"}, {"--kind", "6"}, {"--start", "GameLobbySingle"}, {"--autostart", "Nowhere"},
      {"--matches", "0"}, {"--serve", "--scene", "ChallengeSingle1"}};
  for (const auto& args : bad) {
    // Fresh options and a cleared message for every row, so the non-empty text checked below must
    // come from this row's own refusal.
    AppOptions x;
    err.clear();
    EXPECT_EQ(Parse(args, x, err), ParseResult::Error) << args[0];
    EXPECT_FALSE(err.empty());
  }
  AppOptions h;
  EXPECT_EQ(Parse({"--help"}, h, err), ParseResult::Exit);

  AppOptions serve;
  // --origin is given twice and both are kept, unlike the flags that hold one value. The
  // certificate and key pass here as a pair, while either one alone is among the refused rows
  // above. Port 0 is the lower edge of the accepted range.
  ASSERT_EQ(Parse({"--serve", "--host", "0.0.0.0", "--port", "0", "--origin", "https://192.168.1.5:8018", "--origin",
                   "http://pc.local:8018", "--cert", "c.pem", "--key", "k.pem", "--registry", "redis://[::1]:6390",
                   "--public", "wss://n1.example:443", "--drain-seconds", "30"},
                  serve, err),
            ParseResult::Run)
      << err;
  EXPECT_TRUE(serve.serve);
  EXPECT_EQ(serve.host, "0.0.0.0");
  EXPECT_EQ(serve.port, 0);
  EXPECT_EQ(serve.origins.size(), 2u);
  EXPECT_EQ(serve.certFile, "c.pem");
  EXPECT_EQ(serve.publicUrl, "wss://n1.example:443");
  EXPECT_DOUBLE_EQ(serve.drainSeconds, 30);

  AppOptions join;
  // Kind 5 is accepted and 6 is refused above, so a change in the number of kinds touches both
  // places.
  ASSERT_EQ(Parse({"--join", "127.0.0.1:8018/new", "--kind", "5", "--start", "ChallengeSingle2", "--matches", "3"}, join, err),
            ParseResult::Run)
      << err;
  EXPECT_EQ(join.kind, 5);
  EXPECT_EQ(join.start, "ChallengeSingle2");
  EXPECT_EQ(join.matches, 3);

  // The edges of the ranges are allowed, long runs included.
  AppOptions edge;
  ASSERT_EQ(Parse({"--seconds", "31536000", "--frame-dt", "0.0001", "--seed", "18446744073709551615"}, edge, err),
            ParseResult::Run)
      << err;
  EXPECT_DOUBLE_EQ(edge.seconds, 31536000);
  EXPECT_DOUBLE_EQ(edge.frameDt, 0.0001);
  // Parsed into the same options as before, so seconds must be overwritten, from 31536000 to 0.5.
  // A leading dot is a number, although "." alone is not.
  ASSERT_EQ(Parse({"--seconds", ".5", "--frame-dt", "1"}, edge, err), ParseResult::Run) << err;
  EXPECT_DOUBLE_EQ(edge.seconds, 0.5);
}

// The screen-shape flags: the window's size and the UI's safe margins, whole pixels only.
TEST(CommandLineTest, WindowSizeAndSafeArea) {
  const struct {
    const char* text;
    bool ok;
    int w, h;
  } sizes[] = {{"2340x1080", true, 2340, 1080}, {"1x1", true, 1, 1},  {"800x", false, 0, 0},
               {"x450", false, 0, 0},           {"0x450", false, 0, 0}, {"800X450", false, 0, 0},
               {"800x450x2", false, 0, 0},      {"-800x450", false, 0, 0}, {"800 x450", false, 0, 0},
               {"99999x450", false, 0, 0},      {"+800x450", false, 0, 0}};
  for (const auto& c : sizes) {
    // No accepted size is negative, so -1 shows whether an output was touched. For "800x" a parser
    // that stored the width before looking at the height would leave 800 in w.
    int w = -1, h = -1;
    EXPECT_EQ(ParseWindowSize(c.text, w, h), c.ok) << c.text;
    if (c.ok) {
      EXPECT_TRUE(w == c.w && h == c.h) << c.text;
    } else {
      EXPECT_TRUE(w == -1 && h == -1) << c.text;
    }
  }
  const struct {
    const char* text;
    bool ok;
  } areas[] = {{"88,0,88,40", true}, {"0,0,0,0", true},   {"88,0,88", false}, {"88,0,88,40,1", false},
               {"88,,88,40", false}, {"a,0,0,0", false},  {"1.5,0,0,0", false}, {"-1,0,0,0", false},
               {"0,0,0,0,", false},  {"", false}};
  for (const auto& c : areas) {
    // No row begins with 7, so a changed first slot gives away an early write: "88,0,88" must not
    // leave 88 there.
    int in[4] = {7, 7, 7, 7};
    EXPECT_EQ(ParseSafeArea(c.text, in), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(in[0], 7) << c.text;  // nothing half-written
    }
  }
  AppOptions o;
  std::string err;
  ASSERT_EQ(Parse({"--window-size", "1080x2340", "--safe-area", "0,90,0,60"}, o, err), ParseResult::Run) << err;
  EXPECT_EQ(o.windowWidth, 1080);
  EXPECT_EQ(o.windowHeight, 2340);
  EXPECT_TRUE(o.safeAreaSet);
  EXPECT_EQ(o.safeArea[1], 90);
  EXPECT_EQ(Parse({"--safe-area", "1,2,3"}, o, err), ParseResult::Error);
  EXPECT_NE(err.find("--safe-area"), std::string::npos);
  const char* bin = std::getenv("RAGBRAWL_TEST_BINARY");
  if (bin) {
    // On Linux std::system returns a wait status with the exit code in its second byte, so exit
    // code 2 reads as 2 << 8, or 512. A run ended by a signal would not compare equal.
    EXPECT_EQ(std::system((std::string(bin) + " --window-size big 2>/dev/null").c_str()), 2 << 8);
  }
}

// The real binary: exit codes and a report on stdout.
TEST(CommandLineTest, BinaryExitCodesAndReport) {
  const char* bin = std::getenv("RAGBRAWL_TEST_BINARY");
  if (!bin) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  const std::string b = bin;
  const std::string dir = ::testing::TempDir() + "/rb_cli";
  EXPECT_EQ(std::system((b + " --nope 2>/dev/null").c_str()), 2 << 8);
  EXPECT_EQ(std::system((b + " --headless --scene NoSuch 2>/dev/null").c_str()), 2 << 8);
  EXPECT_EQ(std::system((b + " --version >/dev/null").c_str()), 0);
  // "--report -" puts the report on stdout, which is read to its end before pclose. Closing
  // earlier could break the pipe while the binary is still writing.
  FILE* p = popen((b + " --headless --scene SandboxEmpty --seconds 1 --data-dir " + dir + " --report -").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  // One simulated second gives 50 steps, so a step is 0.02 s. The search text includes the space
  // after the colon, so it also depends on how the report is formatted.
  EXPECT_NE(out.find("\"physicsSteps\": 50"), std::string::npos) << out;
  EXPECT_NE(out.find("\"scene\": \"SandboxEmpty\""), std::string::npos);
}

// --list-scenes prints the registered names, one a line; an unknown --scene names them too.
TEST(CommandLineTest, BinaryListsItsScenes) {
  const char* bin = std::getenv("RAGBRAWL_TEST_BINARY");
  if (!bin) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  const std::string b = bin;
  // Fills the scene registry in this process, so the expected list follows the registered content
  // and needs no edit when a scene is added. The order has to agree too, since the whole output is
  // compared.
  Content::RegisterAll();
  std::string expected;
  for (const std::string& name : SceneManager::Names()) expected += name + "\n";
  // Keeps the comparison below from passing on nothing: an empty registry would match the empty
  // string Output returns when it cannot start the command.
  ASSERT_NE(expected.find("ChallengeSingle1\n"), std::string::npos);
  EXPECT_EQ(std::system((b + " --list-scenes >/dev/null").c_str()), 0);
  EXPECT_EQ(Output(b + " --list-scenes"), expected);
  const std::string unknown = Output(b + " --headless --scene NoSuch 2>&1");
  EXPECT_NE(unknown.find("unknown scene \"NoSuch\""), std::string::npos) << unknown;
  for (const std::string& name : SceneManager::Names())
    EXPECT_NE(unknown.find("  " + name + "\n"), std::string::npos) << name;
}

}  // namespace

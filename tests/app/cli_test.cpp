/*
 * Checks the command line at two levels: the parser is called in-process on argument lists, and
 * the built program is run through a shell for its exit status and output. The program's path
 * comes from the environment variable RAGBRAWL_TEST_BINARY; without it those tests are skipped and
 * only the parser is covered. The scene list is checked by registering the same content in the
 * test process and comparing the names with what the program prints.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/cli.h"
#include "content/content.h"
#include "platform/scene.h"

namespace {

// Collects only standard output, so a caller that wants error messages adds 2>&1 to the command.
// The exit status is dropped, and a pipe that cannot be opened gives an empty string.
std::string Output(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// Puts a program name in front, as the parser gets a whole argv. The list is taken by value, so
// the insertion leaves the caller's arguments unchanged.
ParseResult Parse(std::vector<const char*> args, AppOptions& o, std::string& err) {
  args.insert(args.begin(), "ragbrawl");
  return ParseCommandLine(static_cast<int>(args.size()), args.data(), o, err);
}

TEST(CommandLineTest, GoodAndBadArguments) {
  AppOptions o;
  std::string err;
  ASSERT_EQ(Parse({"--headless", "--scene", "SandboxEmpty", "--seconds", "2.5", "--seed", "9", "--report", "-",
                   "--frame-dt", "0.02", "--autopilot"},
                  o, err),
            ParseResult::Run);
  EXPECT_TRUE(o.headless && o.autopilot);
  EXPECT_EQ(o.scene, "SandboxEmpty");
  EXPECT_DOUBLE_EQ(o.seconds, 2.5);
  EXPECT_EQ(o.seed, 9u);
  EXPECT_DOUBLE_EQ(o.frameDt, 0.02);

  // Some values are refused for their form, not their size: 1e3 and 0x10 would be within the range
  // of seconds. Others are one past a limit, such as 31536001 seconds or the seed
  // 18446744073709551616, which is 2^64. In the --scene case the next option does not count as its
  // value.
  const std::vector<std::vector<const char*>> bad = {
      {"--bogus"}, {"--seconds"}, {"--seconds", "abc"}, {"--seconds", "-1"}, {"--seed", "-3"},
      {"--seed", "1x"}, {"--frame-dt", "0"}, {"--frames", "0"}, {"--scene", "--headless"},
      {"--seconds", "0x10"}, {"--seconds", " 1"}, {"--seconds", "1 "}, {"--seconds", "10x"},
      {"--seconds", "1e308"}, {"--seconds", "1e3"}, {"--seconds", "+5"}, {"--seconds", "inf"},
      {"--seconds", "nan"}, {"--seconds", "1..2"}, {"--seconds", "."}, {"--seconds", "31536001"},
      {"--frame-dt", "1e-300"}, {"--frame-dt", "0.00009"}, {"--frame-dt", "1.01"}, {"--seed", "0x10"},
      {"--seed", "18446744073709551616"}, {"--seed", " 5"}, {"--frames", "1000001"}, {"--report", ""}};
  for (const auto& args : bad) {
    // Fresh options and a cleared message keep one case from passing on what the case before it
    // left.
    AppOptions x;
    err.clear();
    EXPECT_EQ(Parse(args, x, err), ParseResult::Error) << args[0];
    EXPECT_FALSE(err.empty());
  }
  AppOptions h;
  EXPECT_EQ(Parse({"--help"}, h, err), ParseResult::Exit);

  // The edges of the ranges are allowed, long runs included.
  AppOptions edge;
  ASSERT_EQ(Parse({"--seconds", "31536000", "--frame-dt", "0.0001", "--seed", "18446744073709551615"}, edge, err),
            ParseResult::Run)
      << err;
  EXPECT_DOUBLE_EQ(edge.seconds, 31536000);
  EXPECT_DOUBLE_EQ(edge.frameDt, 0.0001);
  ASSERT_EQ(Parse({"--seconds", ".5", "--frame-dt", "1"}, edge, err), ParseResult::Run) << err;
  EXPECT_DOUBLE_EQ(edge.seconds, 0.5);
}

// The real binary: exit codes and a report on stdout.
TEST(CommandLineTest, BinaryExitCodesAndReport) {
  const char* bin = std::getenv("RAGBRAWL_TEST_BINARY");
  if (!bin) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  const std::string b = bin;
  const std::string dir = ::testing::TempDir() + "/rb_cli";
  // On POSIX systems std::system returns a wait status with the exit code in its second byte, so
  // exit code 2 reads as 2 << 8, or 512.
  EXPECT_EQ(std::system((b + " --nope 2>/dev/null").c_str()), 2 << 8);
  EXPECT_EQ(std::system((b + " --headless --scene NoSuch 2>/dev/null").c_str()), 2 << 8);
  EXPECT_EQ(std::system((b + " --version >/dev/null").c_str()), 0);
  FILE* p = popen((b + " --headless --scene SandboxEmpty --seconds 1 --data-dir " + dir + " --report -").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  // One second in physics steps of 0.02 s gives 50.
  EXPECT_NE(out.find("\"physicsSteps\": 50"), std::string::npos) << out;
  EXPECT_NE(out.find("\"scene\": \"SandboxEmpty\""), std::string::npos);
}

// --list-scenes prints the registered names, one a line; an unknown --scene names them too.
TEST(CommandLineTest, BinaryListsItsScenes) {
  const char* bin = std::getenv("RAGBRAWL_TEST_BINARY");
  if (!bin) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  const std::string b = bin;
  // The scene registry belongs to the process, so the test has to fill its own before it can build
  // the expected list.
  Content::RegisterAll();
  std::string expected;
  for (const std::string& name : SceneManager::Names()) expected += name + "\n";
  // Guards the comparison below: if both lists were empty, they would match.
  ASSERT_NE(expected.find("ChallengeSingle1\n"), std::string::npos);
  EXPECT_EQ(std::system((b + " --list-scenes >/dev/null").c_str()), 0);
  EXPECT_EQ(Output(b + " --list-scenes"), expected);
  const std::string unknown = Output(b + " --headless --scene NoSuch 2>&1");
  EXPECT_NE(unknown.find("unknown scene \"NoSuch\""), std::string::npos) << unknown;
  // The leading spaces and the line end make the whole name match, so a name that is only part of
  // a longer one does not count.
  for (const std::string& name : SceneManager::Names())
    EXPECT_NE(unknown.find("  " + name + "\n"), std::string::npos) << name;
}

}  // namespace

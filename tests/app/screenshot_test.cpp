/*
 * Runs the real binary through the shell to check that it can write a screenshot, with a display
 * and without one. Each test empties its own directory, starts the binary with its error output
 * sent to err.txt there, then inspects the exit status, the messages and the files left behind.
 * The picture is judged by its header size alone, not by its pixels. Without a display the outcome
 * depends on the video driver: forcing X11 must fail, while leaving the choice open must fall back
 * to off-screen rendering.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

namespace {

const char* Binary() { return std::getenv("RAGBRAWL_TEST_BINARY"); }

bool HaveDisplay() {
  const char* d = std::getenv("DISPLAY");
  // A variable that is set but empty counts as no display.
  return d && *d;
}

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Width and height from a PNG's header chunk, or (0, 0) if it is not a PNG.
std::pair<int, int> PngSize(const std::string& bytes) {
  // The fixed start of a PNG is an 8-byte signature, a 4-byte chunk length and the type IHDR at
  // offset 12. Width and height follow at 16 and 20, hence the minimum of 24 bytes.
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto be32 = [&](size_t at) {
    // The bytes are read as unsigned because a plain char may be signed: 720 is 02 D0, and D0
    // would turn negative and spoil the result.
    const auto* u = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<int>((u[0] << 24) | (u[1] << 16) | (u[2] << 8) | u[3]);
  };
  return {be32(16), be32(20)};
}

TEST(Screenshot, WindowedRunWritesThePictureAndDrawCalls) {
  if (!Binary()) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY (scripts/test runs this under xvfb-run)";
  const std::filesystem::path dir = ::testing::TempDir() + "/rb_shot";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto png = dir / "sandbox.png", report = dir / "report.json";
  // The paths are not quoted here, so the temporary directory's name must contain no spaces or
  // shell characters.
  const std::string cmd = std::string(Binary()) + " --scene SandboxRender --screenshot " + png.string() +
                          " --frames 5 --data-dir " + (dir / "data").string() + " --report " + report.string() +
                          " 2>" + (dir / "err.txt").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0) << Slurp(dir / "err.txt");

  EXPECT_EQ(PngSize(Slurp(png)), std::make_pair(1280, 720));
  const auto j = nlohmann::json::parse(Slurp(report), nullptr, false);
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["frames"], 5);
  EXPECT_EQ(j["scene"], "SandboxRender");
  // The sandbox has a dozen meshes and a text, drawn in the shadow and main passes.
  EXPECT_GT(j["drawCallsPerFrame"].get<double>(), 10.0);
}

TEST(Screenshot, NoDisplayIsAClearFailure) {
  if (!Binary()) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  const std::filesystem::path dir = ::testing::TempDir() + "/rb_shot_nodisplay";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Only X11 allowed, and no X server named: the window cannot open.
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 " + std::string(Binary()) +
                          " --scene SandboxRender --screenshot " + (dir / "x.png").string() + " --frames 1 --data-dir " +
                          (dir / "data").string() + " 2>" + (dir / "err.txt").string();
  // std::system returns a wait status, which on Linux holds the exit code in its second byte, so 1
  // << 8 means exit code 1.
  EXPECT_EQ(std::system(cmd.c_str()), 1 << 8);
  EXPECT_NE(Slurp(dir / "err.txt").find("cannot open a window"), std::string::npos) << Slurp(dir / "err.txt");
  EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

// A picture needs no screen: with no display the run renders off-screen and says so.
TEST(Screenshot, WithNoDisplayThePictureIsRenderedOffScreen) {
  if (!Binary()) GTEST_SKIP() << "RAGBRAWL_TEST_BINARY not set";
  const std::filesystem::path dir = ::testing::TempDir() + "/rb_shot_offscreen";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // SDL_VIDEODRIVER is removed here instead of being set to x11, which leaves the binary free to
  // render without a window.
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER " +
                          std::string(Binary()) + " --scene SandboxRender --screenshot " + (dir / "x.png").string() +
                          " --frames 2 --data-dir " + (dir / "data").string() + " 2>" + (dir / "err.txt").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0) << Slurp(dir / "err.txt");
  EXPECT_NE(Slurp(dir / "err.txt").find("off-screen"), std::string::npos) << Slurp(dir / "err.txt");
  EXPECT_EQ(PngSize(Slurp(dir / "x.png")), std::make_pair(1280, 720));
}

}  // namespace

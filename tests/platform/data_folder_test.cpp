#include "platform/data_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>

#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {
// Saves and restores the variables the folder choice reads.
class SavedEnv {
 public:
  explicit SavedEnv(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~SavedEnv() {
    if (value_) ::setenv(name_, value_->c_str(), 1);
    else ::unsetenv(name_);
  }
  void Set(const char* v) const {
    if (v) ::setenv(name_, v, 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

class DataFolderTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  fs::path previous = DataFolder::Path();
  fs::path folder;

  void SetUp() override {
    ASSERT_FALSE(scratch.path.empty());
    folder = scratch.path / "游戏数据";
    DataFolder::Set(folder);
    Debug::SetEcho(false);
    Debug::ClearLog();
  }
  void TearDown() override {
    DataFolder::Set(previous);
    Debug::SetEcho(true);
  }
};

TEST_F(DataFolderTest, ResolveTakesTheFirstGivenChoiceAndCreatesIt) {
  SavedEnv home("HOME"), xdg("XDG_DATA_HOME"), own("RAGBRAWL_DATA_DIR");
  const std::string s = scratch.path.string();
  const std::string cli = s + "/cli", ownDir = s + "/own", xdgDir = s + "/xdg", homeDir = s + "/home";
  struct Case {
    const char* cli;
    const char* own;
    const char* xdg;
    fs::path expected;
  } cases[] = {
      {cli.c_str(), ownDir.c_str(), xdgDir.c_str(), cli},
      {"", ownDir.c_str(), xdgDir.c_str(), ownDir},
      {"", "", xdgDir.c_str(), xdgDir + "/ragbrawl"},
      {"", nullptr, xdgDir.c_str(), xdgDir + "/ragbrawl"},
      {"", nullptr, "relative/xdg", homeDir + "/.local/share/ragbrawl"},
      {"", nullptr, nullptr, homeDir + "/.local/share/ragbrawl"},
  };
  home.Set(homeDir.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.string());
    own.Set(c.own);
    xdg.Set(c.xdg);
    EXPECT_EQ(DataFolder::Resolve(c.cli), c.expected);
    EXPECT_EQ(DataFolder::Path(), c.expected);
    EXPECT_TRUE(fs::is_directory(c.expected / "Data"));
  }
}

TEST_F(DataFolderTest, RelativeCommandLineFolderIsMadeAbsolute) {
  const fs::path before = fs::current_path();
  fs::current_path(scratch.path);
  const fs::path got = DataFolder::Resolve("rel");
  fs::current_path(before);
  EXPECT_TRUE(got.is_absolute());
  EXPECT_TRUE(fs::is_directory(scratch.path / "rel" / "Data"));
}

TEST_F(DataFolderTest, GameFilesRoundTripAndReplaceWhole) {
  for (const char* name : {"/Data/Role.json", "/Audio.json", "/存档/角色.json"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(DataFolder::WriteTextFile(name, "{\"roleType\":3,\"long\":\"" + std::string(100, 'x') + "\"}"));
    ASSERT_TRUE(DataFolder::WriteTextFile(name, "{\"roleType\":4}"));
    std::string text;
    ASSERT_TRUE(DataFolder::ReadTextFile(name, text));
    EXPECT_EQ(text, "{\"roleType\":4}");
    EXPECT_TRUE(fs::is_regular_file(folder / std::string(name).substr(1)));
  }
  // Nothing but the three files and their folders: no temporaries left behind.
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 3);

  std::string untouched = "keep";
  EXPECT_FALSE(DataFolder::ReadTextFile("/Data/Missing.json", untouched));
  EXPECT_EQ(untouched, "keep");
  EXPECT_TRUE(Debug::Lines().empty());
}

TEST_F(DataFolderTest, NamesThatCouldLeaveTheFolderAreRefused) {
  std::ofstream(scratch.path / "outside.json") << "secret";
  for (const char* name : {"", "/", "..", "/../outside.json", "/Data/../../outside.json",
                           "\\..\\outside.json", "/./Audio.json", "//Audio.json", "/Data/",
                           "/Data//Role.json"}) {
    SCOPED_TRACE(name);
    Debug::ClearLog();
    EXPECT_FALSE(DataFolder::WriteTextFile(name, "x"));
    std::string text;
    EXPECT_FALSE(DataFolder::ReadTextFile(name, text));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(Logged("refused"));
  }
  std::ifstream in(scratch.path / "outside.json");
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "secret");
}

TEST_F(DataFolderTest, WithoutAFolderNothingIsWritten) {
  const fs::path before = fs::current_path();
  fs::current_path(scratch.path);
  DataFolder::Set("");
  const bool written = DataFolder::WriteTextFile("/Audio.json", "{}");
  const bool anything = fs::exists("Data") || fs::exists("Audio.json");
  fs::current_path(before);
  EXPECT_FALSE(written);
  EXPECT_FALSE(anything);
  EXPECT_TRUE(Logged("not set"));
}

TEST_F(DataFolderTest, WriteFailureIsReportedNotClaimed) {
  fs::create_directories(folder / "Audio.json" / "x");  // a non-empty folder in the way
  EXPECT_FALSE(DataFolder::WriteTextFile("/Audio.json", "{}"));
  EXPECT_TRUE(Logged("not written"));
  std::string text;
  EXPECT_FALSE(DataFolder::ReadTextFile("/Audio.json", text));
  EXPECT_TRUE(Logged("not read"));
}
}  // namespace

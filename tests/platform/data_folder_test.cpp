/*
 * Exercises DataFolder against a real folder on disk: how the data folder is chosen, and how files
 * are written, read back, refused, moved aside or cleaned up in it. The fixture points DataFolder
 * at a folder inside a scratch folder and puts the earlier one back afterwards, because the
 * current folder and the Debug log are shared by the whole process. Tests call DataFolder, then
 * check its results, the files on disk and the log lines. Those that count log lines rely on the
 * log being cleared after the folder is set.
 */
#include "platform/data_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <optional>

#include "platform/atomic_file.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {
// Saves and restores the variables the folder choice reads.
class SavedEnv {
 public:
  explicit SavedEnv(const char* name) : name_(name) {
    // The value is copied because a later setenv may invalidate the pointer getenv returned.
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~SavedEnv() {
    // A variable that was unset is removed again rather than left as an empty string.
    if (value_) ::setenv(name_, value_->c_str(), 1);
    else ::unsetenv(name_);
  }
  void Set(const char* v) const {
    if (v) ::setenv(name_, v, 1);
    else ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> value_;
};

class DataFolderTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  // Initialised when the fixture is constructed, before SetUp changes the folder, so TearDown has
  // the earlier one to restore.
  fs::path previous = DataFolder::Path();
  fs::path folder;

  void SetUp() override {
    // With an empty scratch path the folder below would be relative to the working directory; a
    // fatal failure here skips the test body.
    ASSERT_FALSE(scratch.path.empty());
    // The non-ASCII name sends the fixture's file operations through a path that is not plain
    // ASCII.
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
  // These strings need names of their own: the table keeps their c_str() pointers until the loop
  // ends.
  const std::string cli = s + "/cli", ownDir = s + "/own", xdgDir = s + "/xdg", homeDir = s + "/home";
  // The order is command line, own variable, XDG, then HOME. The first two are used as given,
  // while the others get a subfolder. Null means unset and, like "", falls through. With
  // "relative/xdg" the XDG value is passed over because it is not absolute, so the result is
  // homeDir + "/.local/share/ragbrawl".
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
  // The working directory belongs to the whole process, so it is put back before the checks.
  fs::current_path(before);
  EXPECT_TRUE(got.is_absolute());
  EXPECT_TRUE(fs::is_directory(scratch.path / "rel" / "Data"));
}

TEST_F(DataFolderTest, GameFilesRoundTripAndReplaceWhole) {
  for (const char* name : {"/Data/Role.json", "/Audio.json", "/存档/角色.json"}) {
    SCOPED_TRACE(name);
    // The first text is 124 characters and the second 14, so overwriting without truncating would
    // leave a tail that the comparison below catches.
    ASSERT_TRUE(DataFolder::WriteTextFile(name, "{\"roleType\":3,\"long\":\"" + std::string(100, 'x') + "\"}"));
    ASSERT_TRUE(DataFolder::WriteTextFile(name, "{\"roleType\":4}"));
    std::string text;
    ASSERT_TRUE(DataFolder::ReadTextFile(name, text));
    EXPECT_EQ(text, "{\"roleType\":4}");
    // The leading slash is dropped because joining an absolute path with / would discard the
    // folder on the left.
    EXPECT_TRUE(fs::is_regular_file(folder / std::string(name).substr(1)));
  }
  // Nothing but the three files and their folders: no temporaries left behind.
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 3);

  // A failed read must leave the caller's string alone, and a merely missing file must not add a
  // log line.
  std::string untouched = "keep";
  EXPECT_FALSE(DataFolder::ReadTextFile("/Data/Missing.json", untouched));
  EXPECT_EQ(untouched, "keep");
  EXPECT_TRUE(Debug::Lines().empty());
}

TEST_F(DataFolderTest, NamesThatCouldLeaveTheFolderAreRefused) {
  // Sits directly above the data folder, where "/../outside.json" would land if it were followed.
  std::ofstream(scratch.path / "outside.json") << "secret";
  for (const char* name : {"", "/", "..", "/../outside.json", "/Data/../../outside.json",
                           "\\..\\outside.json", "/./Audio.json", "//Audio.json", "/Data/",
                           "/Data//Role.json"}) {
    SCOPED_TRACE(name);
    // Cleared per name, so a refusal logged for an earlier name cannot satisfy the check below.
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
  // An empty folder must not turn into paths relative to the working directory; in the scratch
  // folder such files would be easy to spot.
  fs::current_path(scratch.path);
  DataFolder::Set("");
  const bool written = DataFolder::WriteTextFile("/Audio.json", "{}");
  // Checked before the working directory changes back, since both names are relative to it.
  const bool anything = fs::exists("Data") || fs::exists("Audio.json");
  fs::current_path(before);
  EXPECT_FALSE(written);
  EXPECT_FALSE(anything);
  EXPECT_TRUE(Logged("not set"));
}

// The game retries its files every frame: a failure is logged once until the name works again.
TEST_F(DataFolderTest, WriteFailureIsReportedOnceNotClaimed) {
  // A plain file named Data makes it impossible to create or open anything beneath it.
  fs::remove_all(folder / "Data");
  std::ofstream(folder / "Data") << "a plain file where the folder belongs";
  // Counts matching lines since SetUp; the log is not cleared in between, so the expected totals
  // accumulate.
  auto lines = [](const char* part) {
    int n = 0;
    for (const auto& line : Debug::Lines()) n += line.find(part) != std::string::npos;
    return n;
  };
  for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(DataFolder::WriteTextFile("/Data/Role.json", "{}"));
  EXPECT_EQ(lines("not written"), 1);
  std::string text;
  // Read failures are reported separately: the write already logged for this name does not silence
  // them.
  for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(DataFolder::ReadTextFile("/Data/Role.json", text));
  EXPECT_EQ(lines("not read"), 1);

  fs::remove(folder / "Data");
  // The success ends the silence for this name, which is why the next failure brings the count
  // from 1 to 2.
  EXPECT_TRUE(DataFolder::WriteTextFile("/Data/Role.json", "{}"));
  fs::remove_all(folder / "Data");
  std::ofstream(folder / "Data") << "";
  EXPECT_FALSE(DataFolder::WriteTextFile("/Data/Role.json", "{}"));
  EXPECT_EQ(lines("not written"), 2);  // failing again after it worked is news
}

// Anything but a regular file in a game file's place is never opened (a FIFO would block) nor
// written through (a link could name any file of the user's): it is moved aside with one line,
// and the file works from then on.
TEST_F(DataFolderTest, StrayThingsInAFilesPlaceAreMovedAsideOnce) {
  const fs::path victim = scratch.path / "another-programs.json";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"folder with files", [](const fs::path& p) {
         fs::create_directories(p);
         std::ofstream(p / "keep") << "mine";
       }},
      {"link to a file", [&](const fs::path& p) { fs::create_symlink(victim, p); }},
      {"dangling link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "nowhere", p); }},
      {"link to a folder", [&](const fs::path& p) { fs::create_directory_symlink(scratch.path, p); }},
      {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  for (const char* name : {"/Data/Role.json", "/Audio.json"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ", " + c.what);
      std::ofstream(victim) << "{\"theirs\":1}";
      const fs::path file = folder / std::string(name).substr(1);
      // Removes what the previous case left, including its moved-aside item. Data stays because
      // the top-level file shares its parent with it; remove_all deletes a link itself, not its
      // target.
      for (const auto& e : fs::directory_iterator(file.parent_path()))
        if (e.path().filename() != "Data") fs::remove_all(e.path());
      c.make(file);
      Debug::ClearLog();

      std::string text;
      // This read finds the stray item, moves it and fails, so the writes that follow meet a free
      // name and the log holds a single line.
      EXPECT_FALSE(DataFolder::ReadTextFile(name, text));  // the game reads first, as the role file does
      EXPECT_TRUE(DataFolder::WriteTextFile(name, "{\"roleType\":1}\n"));
      EXPECT_TRUE(DataFolder::WriteTextFile(name, "{\"roleType\":2}\n"));
      ASSERT_TRUE(DataFolder::ReadTextFile(name, text));
      EXPECT_EQ(text, "{\"roleType\":2}\n");
      // symlink_status does not follow links, so a link to a regular file would not pass here.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
      EXPECT_EQ(Debug::Lines().size(), 1u);
      EXPECT_TRUE(Logged("moved to"));
      int aside = 0;
      for (const auto& e : fs::directory_iterator(file.parent_path())) {
        if (e.path().filename().string().find(".corrupt-") == std::string::npos) continue;
        ++aside;
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(e.path())));  // moved as it was
      }
      EXPECT_EQ(aside, 1);
      std::ifstream in(victim);
      std::string theirs;
      in >> theirs;
      // The text has no spaces, so one extraction reads it whole; any write through the link would
      // have changed it.
      EXPECT_EQ(theirs, "{\"theirs\":1}");
    }
  }
}

// The folder itself may be a link: the user put the game's files elsewhere.
TEST_F(DataFolderTest, TheFolderItselfMayBeALink) {
  fs::create_directories(scratch.path / "elsewhere");
  fs::create_directory_symlink(scratch.path / "elsewhere", scratch.path / "linked");
  DataFolder::Set(scratch.path / "linked");
  EXPECT_TRUE(DataFolder::WriteTextFile("/Data/Role.json", "{\"roleType\":3}"));
  // Looks through the real path, proving the file went to the link's target.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(scratch.path / "elsewhere" / "Data" / "Role.json")));
  EXPECT_TRUE(Debug::Lines().empty());
}

// Only temporaries whose writer has ended go: another game on the same folder may be saving.
TEST_F(DataFolderTest, TemporariesOfEndedWritersAreRemovedAtStart) {
  // live has to stay running until the cleanup below, while End() supplies the number of a process
  // that has finished.
  OtherProcess live, gone;
  const std::string own = std::to_string(::getpid()), alive = std::to_string(live.pid),
                    dead = std::to_string(gone.End());
  // The number after ".tmp-" names the writer. Files bearing this process's own number go too, as
  // do those of a live writer once they are old enough.
  const fs::path stale[] = {folder / ("Audio.json.tmp-" + dead + "-0"),
                            folder / "Data" / ("Role.json.tmp-" + own + "-0"),
                            folder / "Data" / ("Role.json.tmp-" + dead + "-7-0badf00d"),
                            folder / ("Audio.json.tmp-" + alive + "-2-0badf00d")};  // aged below
  // "notes.tmp-draft" and "Role.json.tmp-" carry no writer number, so they are not taken for
  // temporaries; the last entry belongs to a live writer and is fresh.
  const fs::path kept[] = {folder / "Audio.json", folder / "notes.tmp-draft", folder / "Data" / "Role.json.tmp-",
                           folder / "Data" / "Role.json", folder / "Data" / ("Role.json.tmp-" + alive + "-1-0badf00d")};
  for (const fs::path& p : stale) std::ofstream(p) << "{\"hal";
  for (const fs::path& p : kept) std::ofstream(p) << "mine";
  Age(stale[3], AtomicFile::kTemporaryLifetime + std::chrono::minutes(1));
  // Setting the same folder again still runs the cleanup, which SetUp's call did before these
  // files existed.
  DataFolder::Set(folder);
  for (const fs::path& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
  for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(Logged("removed 4 temporary"));
}
}  // namespace

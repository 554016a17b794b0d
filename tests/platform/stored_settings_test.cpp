/*
 * Runs the settings store, which is reached through static calls, against a real JSON file in a
 * temporary folder. The fixture opens the store on that file before a test body and closes it
 * afterwards, and many tests close and reopen it so that what they read has come from disk rather
 * than memory. Evidence comes from several sides: the getters, the raw bytes of the file, the
 * write counter, the inode, the neighbouring files and the debug log. Several tests plant damaged
 * files, odd file types or leftover temporaries while the store is closed, then check what opening
 * does with them.
 */
#include "platform/stored_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <functional>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/atomic_file.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {
// The store and the log are static and outlive a test, while GoogleTest builds a new fixture
// object for each one. The folder is therefore fresh by construction, but the store and log have
// to be reset by SetUp and TearDown.
class StoredSettingsTest : public ::testing::Test {
 protected:
  // Destroyed after TearDown has run, so the store is closed before its folder is removed.
  ScratchFolder scratch;
  fs::path file;

  void SetUp() override {
    // An empty path means the folder could not be made. Going on would turn the file into a
    // relative "settings.json" in the working directory, so the fatal assertion stops before Open.
    ASSERT_FALSE(scratch.path.empty());
    file = scratch.path / "settings.json";
    Debug::SetEcho(false);
    // Cleared before Open, so the log then holds what opening reported and nothing from an earlier
    // test.
    Debug::ClearLog();
    StoredSettings::Open(file);
  }
  void TearDown() override {
    StoredSettings::Close();
    Debug::SetEcho(true);
  }

  // Reads after this call show what reached the file, since closing drops the values held in
  // memory.
  void Reopen() {
    StoredSettings::Close();
    StoredSettings::Open(file);
  }
  // Binary mode keeps the bytes exact for comparison with planted text. A file that can't be
  // opened gives an empty string.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Replaces any existing content. The temporary stream is destroyed at the end of the statement,
  // so the data is flushed and the file closed before the caller goes on. NUL bytes inside the
  // string are written too.
  static void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // Tells a replaced file from an untouched one: a temporary renamed over the old file brings its
  // own inode, which differs because both files exist at once. Returns 0 if the file can't be
  // examined.
  ino_t Inode() const {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // Files next to settings.json other than itself: corrupt copies, stray temporaries.
  std::vector<fs::path> Others() const {
    // Collected into a vector first, so callers can delete the files while looping over the
    // result.
    std::vector<fs::path> others;
    for (const auto& e : fs::directory_iterator(scratch.path))
      if (e.path() != file) others.push_back(e.path());
    return others;
  }
};

TEST_F(StoredSettingsTest, ValuesSurviveReopenWithTheirTypes) {
  StoredSettings::SetInt("LevelInt", 2);
  StoredSettings::SetInt("Min", std::numeric_limits<int>::min());
  StoredSettings::SetFloat("IfServer", 0.0f);
  StoredSettings::SetFloat("Volume", 0.1f);
  StoredSettings::SetFloat("Tiny", std::numeric_limits<float>::denorm_min());
  StoredSettings::SetFloat("Huge", -std::numeric_limits<float>::max());
  StoredSettings::SetString("levelString", "ChallengeSingle1");
  StoredSettings::SetString("中文键", "击倒对方");
  StoredSettings::SetString("NetworkAddress", "");
  Reopen();

  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 2);
  EXPECT_EQ(StoredSettings::GetInt("Min"), std::numeric_limits<int>::min());
  EXPECT_TRUE(StoredSettings::HasKey("IfServer"));
  // The default differs from the stored 0, so a lost entry would show up as 5.
  EXPECT_EQ(StoredSettings::GetFloat("IfServer", 5.0f), 0.0f);
  EXPECT_EQ(StoredSettings::GetFloat("Volume"), 0.1f);
  EXPECT_EQ(StoredSettings::GetFloat("Tiny"), std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(StoredSettings::GetFloat("Huge"), -std::numeric_limits<float>::max());
  EXPECT_EQ(StoredSettings::GetString("levelString"), "ChallengeSingle1");
  EXPECT_EQ(StoredSettings::GetString("中文键"), "击倒对方");
  EXPECT_TRUE(StoredSettings::HasKey("NetworkAddress"));
  EXPECT_EQ(StoredSettings::GetString("NetworkAddress", "x"), "");

  // The type is in the file, so a float 0 stays a float after reopen.
  const auto json = nlohmann::json::parse(Read(file));
  // Compares the whole entry, so an extra member beside the type tag would fail too.
  EXPECT_EQ(json["LevelInt"], nlohmann::json({{"int", 2}}));
  EXPECT_EQ(json["IfServer"], nlohmann::json({{"float", 0.0}}));
  // 0.1f widened to double would print as 0.10000000149011612. The file must hold the short form,
  // which still reads back as the same float, as checked above.
  EXPECT_EQ(json["Volume"]["float"].dump(), "0.1");
  EXPECT_EQ(json["levelString"], nlohmann::json({{"string", "ChallengeSingle1"}}));

  // The report holds bare values, without the type tags that the file has.
  const auto report = nlohmann::json::parse(StoredSettings::ToJson());
  EXPECT_EQ(report["LevelInt"], 2);
  EXPECT_EQ(report["中文键"], "击倒对方");

  StoredSettings::DeleteKey("LevelInt");
  Reopen();
  EXPECT_FALSE(StoredSettings::HasKey("LevelInt"));
  // The default of 1 differs from the deleted value 2, so the two can't be confused.
  EXPECT_EQ(StoredSettings::GetInt("LevelInt", 1), 1);
  StoredSettings::DeleteAll();
  Reopen();
  EXPECT_EQ(StoredSettings::ToJson(), "{}");
  EXPECT_TRUE(Others().empty());  // no temporaries left behind
}

TEST_F(StoredSettingsTest, OnlyChangesReachTheDisk) {
  // Opening a store with no file does not create one.
  EXPECT_FALSE(fs::exists(file));
  StoredSettings::DeleteKey("absent");
  StoredSettings::DeleteAll();  // already empty
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(StoredSettings::WriteCount(), 0);

  StoredSettings::SetInt("LevelInt", 1);
  StoredSettings::SetFloat("IfReturnLobby", 0.0f);
  StoredSettings::SetString("levelString", "ChallengeSingle2");
  // One write for each new value, made by the setter itself without a call to Save.
  ASSERT_EQ(StoredSettings::WriteCount(), 3);
  const ino_t inode = Inode();

  StoredSettings::SetInt("LevelInt", 1);
  StoredSettings::SetFloat("IfReturnLobby", 0.0f);
  StoredSettings::SetString("levelString", "ChallengeSingle2");
  StoredSettings::DeleteKey("absent");
  EXPECT_TRUE(StoredSettings::Save());
  EXPECT_EQ(StoredSettings::WriteCount(), 3);
  EXPECT_EQ(Inode(), inode);  // the file was not replaced

  // Same number, different type, is a change.
  StoredSettings::SetFloat("LevelInt", 1.0f);
  // The int 1 is replaced by the float 1.0, so comparing the numbers alone would miss the change.
  EXPECT_EQ(StoredSettings::WriteCount(), 4);
  EXPECT_NE(Inode(), inode);
  Reopen();
  EXPECT_EQ(StoredSettings::GetFloat("LevelInt"), 1.0f);
}

TEST_F(StoredSettingsTest, WrongTypeReadsAsMissing) {
  StoredSettings::SetInt("i", 2);
  StoredSettings::SetFloat("f", 2.5f);
  StoredSettings::SetString("s", "2");
  // Pass 0 reads the values just set, and the Reopen at its end makes pass 1 read them from disk.
  for (int pass = 0; pass < 2; ++pass) {  // in memory, then from the file
    SCOPED_TRACE(pass);
    EXPECT_EQ(StoredSettings::GetFloat("i", -1.0f), -1.0f);
    EXPECT_EQ(StoredSettings::GetString("i", "d"), "d");
    EXPECT_EQ(StoredSettings::GetInt("f", -1), -1);
    EXPECT_EQ(StoredSettings::GetString("f", "d"), "d");
    EXPECT_EQ(StoredSettings::GetInt("s", -1), -1);
    EXPECT_EQ(StoredSettings::GetFloat("s", -1.0f), -1.0f);
    // A read with the wrong type leaves the entry in place, and HasKey still reports it whatever
    // its type.
    EXPECT_TRUE(StoredSettings::HasKey("i") && StoredSettings::HasKey("f") && StoredSettings::HasKey("s"));
    Reopen();
  }
}

TEST_F(StoredSettingsTest, CorruptFileIsMovedAsideAndTheGameStartsEmpty) {
  // The third and fourth texts are valid JSON whose root is not an object. The explicit lengths 11
  // and 32 count the embedded NUL; without them the string would end there, leaving the fifth text
  // empty and the sixth a perfectly valid file.
  const std::string cases[] = {
      "{\"LevelInt\": {\"int\": 2}",  // cut off mid-write
      "",
      "[1, 2]",
      "\"LevelInt\"",
      std::string("\x00\xff\xfe garbage", 11),
      std::string("{\"LevelInt\": {\"int\": 2}}\n\x00\x93 torn", 32),  // the parser would stop at the NUL
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    StoredSettings::Close();
    // Clears the copy left by the previous case, so the count of one below belongs to this case.
    for (const auto& p : Others()) fs::remove(p);
    Write(file, text);
    Debug::ClearLog();

    StoredSettings::Open(file);
    EXPECT_FALSE(StoredSettings::HasKey("LevelInt"));
    EXPECT_TRUE(Logged("moved to"));
    // The damaged file is moved, not copied, so its name is free until the next save.
    EXPECT_FALSE(fs::exists(file));
    const auto others = Others();
    ASSERT_EQ(others.size(), 1u);
    EXPECT_NE(others[0].filename().string().find("settings.json.corrupt-"), std::string::npos);
    EXPECT_EQ(Read(others[0]), text);

    StoredSettings::SetInt("LevelInt", 1);  // and the store works again
    Reopen();
    EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 1);
  }
}

// Anything but a regular file where the file belongs: never opened (a FIFO would block for ever)
// nor written through (a link could name another program's JSON file), moved aside with one line,
// and the store works again at once.
TEST_F(StoredSettingsTest, NonRegularFilesAreMovedAsideWithoutBlocking) {
  // Lies beside the scratch folder rather than in it, so Others() does not count it. The folder's
  // clean-up does not reach it either, hence the removal at the end of the test. The scratch
  // folder's unique name keeps it from clashing with another run.
  const fs::path victim = scratch.path.parent_path() / (scratch.path.filename().string() + "-theirs.json");
  // Valid in the store's own form, so a store that read through the link would load LevelInt and
  // fail the empty check.
  const std::string theirs = R"({"LevelInt": {"int": 1}, "theirs": {"int": 1}})";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  // The link to a folder points back at the scratch folder itself. /dev/zero never reaches an end,
  // so reading through that link would not finish.
  const Case cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
      {"link to a file", [&](const fs::path& p) { fs::create_symlink(victim, p); }},
      {"dangling link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "nowhere", p); }},
      {"link to a folder", [](const fs::path& p) { fs::create_directory_symlink(p.parent_path(), p); }},
      {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoredSettings::Close();
    // remove_all is needed for the folder case, which is not empty. On a symbolic link it removes
    // the link and not its target.
    for (const auto& p : Others()) fs::remove_all(p);
    fs::remove_all(file);
    Write(victim, theirs);
    // Made after the name has been cleared, because mkfifo and create_symlink fail on a name that
    // exists.
    c.make(file);
    Debug::ClearLog();

    StoredSettings::Open(file);
    EXPECT_EQ(StoredSettings::ToJson(), "{}");
    ASSERT_EQ(Debug::Lines().size(), 1u);
    EXPECT_TRUE(Logged("moved to"));
    const auto others = Others();
    ASSERT_EQ(others.size(), 1u);
    // symlink_status looks at the link itself. Following it would report the link to a file as a
    // regular file and fail the check for the wrong reason.
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(others[0])));  // moved as it was

    StoredSettings::SetInt("LevelInt", 2);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    Reopen();
    EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 2);
    // Neither opening nor saving may have changed the file behind the link.
    EXPECT_EQ(Read(victim), theirs);
  }
  fs::remove(victim);
}

// A killed write leaves "<name>.tmp-<pid>-<n>". Those of ended writers go (this process's own id
// too: in a container every run is process 1), a live writer's stays unless it is too old to be
// a save in flight.
TEST_F(StoredSettingsTest, TemporariesOfEndedWritersAreRemovedAndNeverInTheWay) {
  StoredSettings::Close();
  // One process stays alive until the end of the test. The other is killed and waited for by End()
  // below, which still returns its id.
  OtherProcess live, gone;
  const std::string pid = std::to_string(::getpid()), alive = std::to_string(live.pid),
                    dead = std::to_string(gone.End());
  // In order: this process's own id, an ended writer's name in the short and the longer form, and
  // a live writer's file that becomes stale through its age alone.
  const fs::path stale[] = {scratch.path / ("settings.json.tmp-" + pid + "-0"),
                            scratch.path / ("settings.json.tmp-" + dead + "-0"),
                            scratch.path / ("settings.json.tmp-" + dead + "-3-0badf00d"),
                            scratch.path / ("settings.json.tmp-" + alive + "-4-0badf00d")};  // aged below
  for (const fs::path& p : stale) Write(p, "{\"half");
  Age(stale[3], AtomicFile::kTemporaryLifetime + std::chrono::minutes(1));
  // Same live writer as the aged file, but just written, so it must survive.
  const fs::path inFlight = scratch.path / ("settings.json.tmp-" + alive + "-5-0badf00d");
  // Shares the prefix, but "notes" is not a process id, so the file is not taken for a temporary.
  const fs::path unrelated = scratch.path / "settings.json.tmp-notes";
  Write(inFlight, "{\"being written");
  Write(unrelated, "mine");
  StoredSettings::Open(file);
  for (const fs::path& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::exists(unrelated));
  EXPECT_TRUE(fs::exists(inFlight));
  // Four matches the stale list, so the two survivors were not counted.
  EXPECT_TRUE(Logged("removed 4 temporary"));

  // Names this process could pick, planted after the clean-up: saves still go through.
  for (int n = 0; n < 64; ++n) Write(scratch.path / ("settings.json.tmp-" + pid + "-" + std::to_string(n)), "x");
  Debug::ClearLog();
  StoredSettings::SetInt("LevelInt", 2);
  EXPECT_FALSE(Logged("not saved"));
  EXPECT_EQ(StoredSettings::WriteCount(), 1);
  Reopen();
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 2);
}

// Entry by entry: values the JSON parser refuses outright (NaN, infinities, a number out of
// range) lose their own entry only, beside entries of the wrong form.
TEST_F(StoredSettingsTest, BadEntriesAreDroppedAndTheOriginalKeptOnce) {
  StoredSettings::Close();
  // A 1 followed by 400 zeros, far beyond the largest double of about 1.8e308.
  const std::string huge = "1" + std::string(400, '0');
  // Some entries are valid JSON with an unusable value: 99999999999 exceeds the int maximum of
  // 2147483647, and 1.5 is no int. "cut" breaks the syntax itself and lacks its closing brace, so
  // finding "levelString" after it shows that reading resumes at the next entry.
  const std::string text = R"({"good": {"int": 3}, "Muted": {"int": )" + huge + R"(},
    "fraction": {"int": 1.5}, "tooBig": {"int": 99999999999}, "bare": 7, "notANumber": {"float": NaN},
    "VolumeSFX": {"float": -Infinity}, "hugeFloat": {"float": 1e400}, "Volume": {"float": 0.25},
    "wrongValue": {"float": "x"}, "twoTypes": {"int": 1, "string": "a"}, "unknown": {"bool": true},
    "cut": {"int": ], "levelString": {"string": "ChallengeSingle1"}})";
  Write(file, text);
  StoredSettings::Open(file);
  EXPECT_EQ(StoredSettings::GetInt("good"), 3);
  EXPECT_EQ(StoredSettings::GetFloat("Volume"), 0.25f);
  EXPECT_EQ(StoredSettings::GetString("levelString"), "ChallengeSingle1");
  const char* bad[] = {"Muted", "fraction", "tooBig", "bare", "notANumber", "VolumeSFX", "hugeFloat",
                       "wrongValue", "twoTypes", "unknown", "cut"};
  for (const char* key : bad) {
    EXPECT_FALSE(StoredSettings::HasKey(key)) << key;
    EXPECT_TRUE(Logged(std::string("dropped the unreadable entry \"") + key + "\"")) << key;
  }
  // Eleven dropped entries and one more line make twelve.
  EXPECT_EQ(Debug::Lines().size(), std::size(bad) + 1);  // and the line naming the kept original
  const auto others = Others();
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(Read(others[0]), text);

  // The file now holds the good entries only, so later starts neither drop nor copy again.
  for (int start = 0; start < 3; ++start) {
    Debug::ClearLog();
    Reopen();
    EXPECT_EQ(StoredSettings::GetInt("good"), 3);
    EXPECT_TRUE(Debug::Lines().empty());
  }
  EXPECT_EQ(Others().size(), 1u);
}

// Every single-bit flip of a real settings file: the store opens it without failing, and the file
// is then valid JSON in the store's own form, or absent, with or without a save.
TEST_F(StoredSettingsTest, EveryBitFlipLeavesAValidFileOrNone) {
  StoredSettings::SetInt("LevelInt", 2);
  StoredSettings::SetFloat("IfServer", 0.5f);
  StoredSettings::SetString("levelString", "ChallengeSingle1");
  StoredSettings::Close();
  const std::string good = Read(file);
  // Accepts an object whose entries each hold exactly one member, with a type tag that fits its
  // value. A float may be written without a fraction, so any number passes there.
  auto wellFormed = [](const std::string& text) {
    try {
      const auto root = nlohmann::json::parse(text);
      if (!root.is_object()) return false;
      for (const auto& [key, entry] : root.items()) {
        if (!entry.is_object() || entry.size() != 1) return false;
        const std::string& type = entry.begin().key();
        const auto& value = entry.begin().value();
        if (!((type == "int" && value.is_number_integer()) || (type == "float" && value.is_number()) ||
              (type == "string" && value.is_string())))
          return false;
      }
      return true;
    } catch (const nlohmann::json::exception&) {
      return false;
    }
  };
  ASSERT_TRUE(wellFormed(good));
  int bad = 0;
  for (size_t bit = 0; bit < good.size() * 8; ++bit) {
    std::string damaged = good;
    // Flips one bit and keeps the length. For bit 19, byte 19 / 8 = 2 is XORed with 1 << 3, which
    // is 8.
    damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
    for (const auto& p : Others()) fs::remove(p);
    Write(file, damaged);
    StoredSettings::Open(file);
    StoredSettings::Close();  // a run that changes nothing leaves the file as the store found it
    if (fs::exists(file) && !wellFormed(Read(file))) {
      ADD_FAILURE() << "bit " << bit << " before a save: " << damaged;
      // Stops at the sixth failure, so a broken store does not flood the output.
      if (++bad > 5) break;
    }
    StoredSettings::Open(file);
    // '2' is 0x32 and '7' is 0x37, which differ in two bits. Were 7 already stored, the setter
    // would skip the write and this half would test nothing.
    StoredSettings::SetInt("LevelInt", 7);  // no single flip of 2 gives 7: always a write
    StoredSettings::Close();
    if (fs::exists(file) && !wellFormed(Read(file))) {
      ADD_FAILURE() << "bit " << bit << ": " << damaged;
      if (++bad > 5) break;
    }
  }
}

// A value the game cannot use reads as the default with one line naming key, value and default,
// once until the key is set again.
TEST_F(StoredSettingsTest, UnusableValuesReadAsTheDefaultWithOneLine) {
  StoredSettings::SetInt("Muted", 1);
  StoredSettings::SetInt("TapToStrike", 0);
  EXPECT_TRUE(StoredSettings::GetSwitch("Muted"));
  EXPECT_FALSE(StoredSettings::GetSwitch("TapToStrike", true));
  EXPECT_TRUE(StoredSettings::GetSwitch("missing", true));
  // Valid switches and a missing key are read without a log line.
  EXPECT_TRUE(Debug::Lines().empty());
  struct Case {
    std::function<void()> store;
    std::function<bool()> read;  // true when the default came back
    const char* line;
  };
  // Several cases reuse "Muted", so they also show that setting a key again allows a new line.
  // With 2 stored and the default off, treating any non-zero value as on would return true and
  // fail.
  const Case cases[] = {
      {[] { StoredSettings::SetInt("Muted", 2); }, [] { return !StoredSettings::GetSwitch("Muted"); },
       "\"Muted\" is 2, not 0 or 1; using 0 (off)"},
      {[] { StoredSettings::SetInt("Muted", -1); }, [] { return StoredSettings::GetSwitch("Muted", true); },
       "\"Muted\" is -1, not 0 or 1; using 1 (on)"},
      {[] { StoredSettings::SetInt("TapToStrike", INT_MAX); }, [] { return !StoredSettings::GetSwitch("TapToStrike"); },
       "\"TapToStrike\" is 2147483647, not 0 or 1; using 0 (off)"},
      {[] { StoredSettings::SetFloat("Muted", 1.0f); }, [] { return !StoredSettings::GetSwitch("Muted"); },
       "\"Muted\" is a float (1), not an int; using 0"},
      {[] { StoredSettings::SetInt("VolumeSFX", -20); }, [] { return StoredSettings::GetFloat("VolumeSFX", 0.5f) == 0.5f; },
       "\"VolumeSFX\" is an int (-20), not a float; using 0.5"},
      {[] { StoredSettings::SetString("RoleType", "3"); }, [] { return StoredSettings::GetInt("RoleType") == 0; },
       "\"RoleType\" is a string (\"3\"), not an int; using 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    c.store();
    // Cleared after storing and before reading, so the single line counted below comes from the
    // reads.
    Debug::ClearLog();
    for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(c.read());
    ASSERT_EQ(Debug::Lines().size(), 1u);
    EXPECT_NE(Debug::Lines()[0].find(c.line), std::string::npos) << Debug::Lines()[0];
  }
}

TEST_F(StoredSettingsTest, UnstorableValuesAreRefused) {
  StoredSettings::SetFloat("f", 1.0f);
  StoredSettings::SetString("s", "ok");
  const int writes = StoredSettings::WriteCount();
  StoredSettings::SetFloat("f", std::nanf(""));
  StoredSettings::SetFloat("f", std::numeric_limits<float>::infinity());
  // The bytes 0xff and 0xfe never occur in UTF-8. The key on the next line is a lead byte without
  // its second byte, so keys are checked as well as values.
  StoredSettings::SetString("s", "\xff\xfe");
  StoredSettings::SetInt("\xc3", 1);
  EXPECT_EQ(StoredSettings::WriteCount(), writes);
  EXPECT_TRUE(Logged("non-finite"));
  EXPECT_TRUE(Logged("not valid UTF-8"));
  Reopen();
  // A refused value leaves the earlier one in the file.
  EXPECT_EQ(StoredSettings::GetFloat("f"), 1.0f);
  EXPECT_EQ(StoredSettings::GetString("s"), "ok");
}

TEST_F(StoredSettingsTest, FailedWriteIsLoggedKeptInMemoryAndRetriedBySave) {
  // A non-empty folder in the file's place makes the rename fail.
  fs::create_directory(file);
  Write(file / "x", "");
  StoredSettings::SetInt("LevelInt", 2);
  EXPECT_TRUE(Logged("not saved"));
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 2);
  EXPECT_FALSE(StoredSettings::Save());
  // The blocking folder bears the settings file's own name, so Others() leaves it out.
  EXPECT_EQ(Others().size(), 0u);  // the temporary was cleaned up

  fs::remove_all(file);
  // No setter is called in between, so Save itself must remember that the earlier value is still
  // unwritten.
  EXPECT_TRUE(StoredSettings::Save());
  Reopen();
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 2);
}

TEST_F(StoredSettingsTest, WithoutOpenSettingsLiveInMemoryOnly) {
  // Undoes the Open from SetUp.
  StoredSettings::Close();
  StoredSettings::SetInt("LevelInt", 2);
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 2);
  // With no file to write to, Save reports success and the write count stays at 0.
  EXPECT_TRUE(StoredSettings::Save());
  EXPECT_EQ(StoredSettings::WriteCount(), 0);
  EXPECT_FALSE(fs::exists(file));
  StoredSettings::Close();
  // Close also discards values that were never tied to a file.
  EXPECT_FALSE(StoredSettings::HasKey("LevelInt"));
}
}  // namespace

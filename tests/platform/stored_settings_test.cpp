#include "platform/stored_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {
class StoredSettingsTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  fs::path file;

  void SetUp() override {
    ASSERT_FALSE(scratch.path.empty());
    file = scratch.path / "settings.json";
    Debug::SetEcho(false);
    Debug::ClearLog();
    StoredSettings::Open(file);
  }
  void TearDown() override {
    StoredSettings::Close();
    Debug::SetEcho(true);
  }

  void Reopen() {
    StoredSettings::Close();
    StoredSettings::Open(file);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  ino_t Inode() const {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // Files next to settings.json other than itself: corrupt copies, stray temporaries.
  std::vector<fs::path> Others() const {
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
  EXPECT_EQ(json["LevelInt"], nlohmann::json({{"int", 2}}));
  EXPECT_EQ(json["IfServer"], nlohmann::json({{"float", 0.0}}));
  EXPECT_EQ(json["Volume"]["float"].dump(), "0.1");
  EXPECT_EQ(json["levelString"], nlohmann::json({{"string", "ChallengeSingle1"}}));

  const auto report = nlohmann::json::parse(StoredSettings::ToJson());
  EXPECT_EQ(report["LevelInt"], 2);
  EXPECT_EQ(report["中文键"], "击倒对方");

  StoredSettings::DeleteKey("LevelInt");
  Reopen();
  EXPECT_FALSE(StoredSettings::HasKey("LevelInt"));
  EXPECT_EQ(StoredSettings::GetInt("LevelInt", 1), 1);
  StoredSettings::DeleteAll();
  Reopen();
  EXPECT_EQ(StoredSettings::ToJson(), "{}");
  EXPECT_TRUE(Others().empty());  // no temporaries left behind
}

TEST_F(StoredSettingsTest, OnlyChangesReachTheDisk) {
  EXPECT_FALSE(fs::exists(file));
  StoredSettings::DeleteKey("absent");
  StoredSettings::DeleteAll();  // already empty
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(StoredSettings::WriteCount(), 0);

  StoredSettings::SetInt("LevelInt", 1);
  StoredSettings::SetFloat("IfReturnLobby", 0.0f);
  StoredSettings::SetString("levelString", "ChallengeSingle2");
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
  EXPECT_EQ(StoredSettings::WriteCount(), 4);
  EXPECT_NE(Inode(), inode);
  Reopen();
  EXPECT_EQ(StoredSettings::GetFloat("LevelInt"), 1.0f);
}

TEST_F(StoredSettingsTest, WrongTypeReadsAsMissing) {
  StoredSettings::SetInt("i", 2);
  StoredSettings::SetFloat("f", 2.5f);
  StoredSettings::SetString("s", "2");
  for (int pass = 0; pass < 2; ++pass) {  // in memory, then from the file
    SCOPED_TRACE(pass);
    EXPECT_EQ(StoredSettings::GetFloat("i", -1.0f), -1.0f);
    EXPECT_EQ(StoredSettings::GetString("i", "d"), "d");
    EXPECT_EQ(StoredSettings::GetInt("f", -1), -1);
    EXPECT_EQ(StoredSettings::GetString("f", "d"), "d");
    EXPECT_EQ(StoredSettings::GetInt("s", -1), -1);
    EXPECT_EQ(StoredSettings::GetFloat("s", -1.0f), -1.0f);
    EXPECT_TRUE(StoredSettings::HasKey("i") && StoredSettings::HasKey("f") && StoredSettings::HasKey("s"));
    Reopen();
  }
}

TEST_F(StoredSettingsTest, CorruptFileIsMovedAsideAndTheGameStartsEmpty) {
  const std::string cases[] = {
      "{\"LevelInt\": {\"int\": 2}",  // cut off mid-write
      "",
      "[1, 2]",
      "\"LevelInt\"",
      std::string("\x00\xff\xfe garbage", 11),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    StoredSettings::Close();
    for (const auto& p : Others()) fs::remove(p);
    Write(file, text);
    Debug::ClearLog();

    StoredSettings::Open(file);
    EXPECT_FALSE(StoredSettings::HasKey("LevelInt"));
    EXPECT_TRUE(Logged("moved to"));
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

TEST_F(StoredSettingsTest, UnreadableFileIsMovedAside) {
  StoredSettings::Close();
  fs::create_directory(file);  // a folder where the file should be
  StoredSettings::Open(file);
  EXPECT_TRUE(Logged("moved to"));
  StoredSettings::SetInt("LevelInt", 2);
  Reopen();
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 2);
}

TEST_F(StoredSettingsTest, BadEntriesAreDroppedAndTheOriginalKept) {
  StoredSettings::Close();
  const std::string text = R"({"good": {"int": 3},
    "fraction": {"int": 1.5}, "tooBig": {"int": 99999999999}, "bare": 7,
    "wrongValue": {"float": "x"}, "twoTypes": {"int": 1, "string": "a"}, "unknown": {"bool": true}})";
  Write(file, text);
  StoredSettings::Open(file);
  EXPECT_EQ(StoredSettings::GetInt("good"), 3);
  for (const char* key : {"fraction", "tooBig", "bare", "wrongValue", "twoTypes", "unknown"}) {
    EXPECT_FALSE(StoredSettings::HasKey(key)) << key;
    EXPECT_TRUE(Logged(std::string("\"") + key + "\"")) << key;
  }
  const auto others = Others();
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(Read(others[0]), text);
}

TEST_F(StoredSettingsTest, UnstorableValuesAreRefused) {
  StoredSettings::SetFloat("f", 1.0f);
  StoredSettings::SetString("s", "ok");
  const int writes = StoredSettings::WriteCount();
  StoredSettings::SetFloat("f", std::nanf(""));
  StoredSettings::SetFloat("f", std::numeric_limits<float>::infinity());
  StoredSettings::SetString("s", "\xff\xfe");
  StoredSettings::SetInt("\xc3", 1);
  EXPECT_EQ(StoredSettings::WriteCount(), writes);
  EXPECT_TRUE(Logged("non-finite"));
  EXPECT_TRUE(Logged("not valid UTF-8"));
  Reopen();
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
  EXPECT_EQ(Others().size(), 0u);  // the temporary was cleaned up

  fs::remove_all(file);
  EXPECT_TRUE(StoredSettings::Save());
  Reopen();
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 2);
}

TEST_F(StoredSettingsTest, WithoutOpenSettingsLiveInMemoryOnly) {
  StoredSettings::Close();
  StoredSettings::SetInt("LevelInt", 2);
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 2);
  EXPECT_TRUE(StoredSettings::Save());
  EXPECT_EQ(StoredSettings::WriteCount(), 0);
  EXPECT_FALSE(fs::exists(file));
  StoredSettings::Close();
  EXPECT_FALSE(StoredSettings::HasKey("LevelInt"));
}
}  // namespace

/*
 * Checks how ResourcePath::Find maps a path without extension, plus a ResourceKind, to a file
 * under a root folder. The fixture builds a small asset tree in a scratch folder, makes it the
 * shared root and restores the former root afterwards. A plain miss and a refused path both come
 * back empty, so the tests read the Debug log to tell them apart.
 */
#include "platform/resource_path.h"

#include <gtest/gtest.h>

#include <fstream>

#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {
class ResourcePathTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  // Read while the fixture is constructed, before SetUp replaces the root, so TearDown has the old
  // one to put back.
  fs::path previous = ResourcePath::Root();
  fs::path root;

  void SetUp() override {
    // An empty path means mkdtemp failed; going on would create "assets" relative to the working
    // directory.
    ASSERT_FALSE(scratch.path.empty());
    root = scratch.path / "assets";
    for (const char* file : {"声音/UI/钟声1.wav", "声音/UI/欢快1.ogg", "声音/UI/两者.wav", "声音/UI/两者.ogg",
                             "声音/PlayerAudioMixer.json", "材质/角色/Materials/Role_H.json"}) {
      fs::create_directories((root / file).parent_path());
      std::ofstream(root / file) << "x";
    }
    fs::create_directories(root / "声音/UI/文件夹.wav");
    // These lie beside the root, so ..\secret would reach an existing file for either kind if it
    // were let through.
    std::ofstream(scratch.path / "secret.wav") << "x";
    std::ofstream(scratch.path / "secret.json") << "x";
    fs::create_symlink(scratch.path / "secret.wav", root / "声音/链接.wav");
    ResourcePath::SetRoot(root);
    Debug::SetEcho(false);
    Debug::ClearLog();
  }
  void TearDown() override {
    ResourcePath::SetRoot(previous);
    Debug::SetEcho(true);
  }
};

TEST_F(ResourcePathTest, FindsTheFileOfTheKindWithItsOwnExtension) {
  // Both separators lead to the same file, and where a .wav and an .ogg share a name, as in the
  // fourth case, the .wav wins.
  struct Case {
    const char* path;
    ResourceKind kind;
    const char* expected;  // under the root, or nullptr
  } cases[] = {
      {"声音\\UI\\钟声1", ResourceKind::Sound, "声音/UI/钟声1.wav"},
      {"声音/UI/钟声1", ResourceKind::Sound, "声音/UI/钟声1.wav"},
      {"声音\\UI\\欢快1", ResourceKind::Sound, "声音/UI/欢快1.ogg"},
      {"声音\\UI\\两者", ResourceKind::Sound, "声音/UI/两者.wav"},
      {"声音\\PlayerAudioMixer", ResourceKind::AudioMixer, "声音/PlayerAudioMixer.json"},
      {"材质\\角色\\Materials\\Role_H", ResourceKind::Material, "材质/角色/Materials/Role_H.json"},
      {"Materials\\角色\\Materials\\Role_H", ResourceKind::Material, nullptr},
      {"声音\\UI\\钟声1", ResourceKind::Material, nullptr},               // wrong kind
      {"声音\\PlayerAudioMixer", ResourceKind::Sound, nullptr},           // wrong kind
      {"声音\\UI\\钟声1.wav", ResourceKind::Sound, nullptr},              // extensions are not given
      {"声音\\UI\\文件夹", ResourceKind::Sound, nullptr},                 // a folder is no sound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto found = ResourcePath::Find(c.path, c.kind);
    if (c.expected) {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, root / c.expected);
    } else {
      EXPECT_FALSE(found.has_value());
    }
  }
  EXPECT_TRUE(Debug::Lines().empty());  // not finding something is the caller's business
}

TEST_F(ResourcePathTest, PathsThatCouldLeaveTheRootAreRefused) {
  for (const char* path : {"", "..\\secret", "声音\\..\\..\\secret", "/etc/passwd", "\\声音\\UI\\钟声1",
                           "声音\\\\UI\\钟声1", "声音\\UI\\", ".\\声音\\UI\\钟声1", "声音/./UI/钟声1"}) {
    SCOPED_TRACE(path);
    // Emptied per path, so a message from an earlier path cannot satisfy the check below.
    Debug::ClearLog();
    EXPECT_FALSE(ResourcePath::Find(path, ResourceKind::Sound).has_value());
    EXPECT_FALSE(ResourcePath::Find(path, ResourceKind::Material).has_value());
    EXPECT_TRUE(Logged("refused"));
  }
}

TEST_F(ResourcePathTest, LinkLeadingOutOfTheRootIsRefused) {
  // The link's name matches and its target exists, so the refusal has to come from where it leads.
  EXPECT_FALSE(ResourcePath::Find("声音\\链接", ResourceKind::Sound).has_value());
  EXPECT_TRUE(Logged("outside the asset folder"));
}
}  // namespace

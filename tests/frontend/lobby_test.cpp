/*
 * Drives the lobby scene through its named buttons and sliders in a headless engine and checks
 * what the player would see against what is stored. Each test registers the content, loads the
 * lobby and runs a few frames before it looks up objects or clicks. Settings, audio state, the
 * resource cache and the room request outlive a scene, so tests that depend on them reset or drain
 * them first. The helpers read a displayed rig's place and the mute button's face.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/autopilot.h"
#include "content/content.h"
#include "frontend/audio_manager.h"
#include "online/room_entry.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_system.h"
#include "platform/resources.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_image.h"
#include "platform/engine.h"
#include "platform/stored_settings.h"
#include "platform/time.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "support/headless_engine.h"

namespace {

TEST(LobbyTest, ChoosingAKindStoresItAndWritesTheRoleFile) {
  Content::RegisterAll();
  HeadlessEngine engine;
  engine.Quiet();
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
  engine.RunFrames(3);
  engine.Click("ChooseRole");
  ASSERT_NE(GameObject::Find("KindBoxer"), nullptr);
  engine.Click("KindBoxer");
  engine.RunFrames(3);
  // The fallback of -1 is no kind's number, so a missing key cannot pass for kind 0.
  EXPECT_EQ(StoredSettings::GetInt("RoleType", -1), 3);
  // Binary mode compares the file byte for byte, with no translation of the line end.
  std::ifstream f(engine.dataDir() / "Data" / "Role.json", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ss.str(), "{\"roleType\":3}\n");
  engine.Click("KindNinja");
  engine.RunFrames(3);
  EXPECT_EQ(StoredSettings::GetInt("RoleType", -1), 4);
}

TEST(LobbyTest, TheAutopilotPressesTheRandomStageButtonAfterTwoSeconds) {
  Content::RegisterAll();
  HeadlessEngine engine;
  engine.Quiet();
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
  Autopilot autopilot;
  // The hook refers to a local autopilot, so it is cleared at the end of the test, before that
  // object goes.
  Engine::onInput = [&autopilot] { autopilot.Frame(); };
  // The press comes at 2 s and the button waits 0.5 s, so at 2.4 s the lobby is still the active
  // scene; at 2.7 s the choice has been stored.
  engine.RunSeconds(2.4f);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "GameLobbySingle");
  engine.RunSeconds(0.3f);  // the button's 0.5 s wait
  EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 1);
  const std::string stage = StoredSettings::GetString("levelString");
  EXPECT_TRUE(stage == "ChallengeSingle1" || stage == "ChallengeSingle2") << stage;
  engine.RunSeconds(1);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), stage);
  const auto& loads = SceneManager::LoadHistory();
  ASSERT_GE(loads.size(), 3u);
  // The stage is the last load and the loading scene the one before it; with the lobby that makes
  // at least three.
  EXPECT_EQ(loads[loads.size() - 2], "ToLoad1");
  Engine::onInput = nullptr;
}

// The displayed rig of a kind: the child of its display spot.
Transform* Rig(const char* kind) {
  GameObject* spot = GameObject::Find(std::string("Display") + kind);
  return spot && spot->transform()->childCount() > 0 ? spot->transform()->GetChild(0) : nullptr;
}

// True if the rig's world position is within half a unit of the podium. A missing spot or an empty
// one gives false, not a crash.
bool OnPodium(const char* kind) {
  Transform* rig = Rig(kind);
  return rig && glm::length(rig->position() - Vector3(0, 0.25f, -1.5f)) < 0.5f;
}

// After three picks only the last kind stands on the podium; the others went back to their spots.
TEST(LobbyTest, APickSendsThePreviousKindBack) {
  Content::RegisterAll();
  HeadlessEngine engine;
  engine.Quiet();
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
  engine.RunFrames(3);
  EXPECT_TRUE(OnPodium("Chef"));  // the stored kind, 0 by default
  engine.Click("ChooseRole");
  for (const char* kind : {"Ninja", "Boxer", "Doctor"}) {
    engine.Click((std::string("Kind") + kind).c_str());
    engine.RunFrames(3);
  }
  // All six kinds are counted, so a rig left behind on the podium shows up even though Doctor
  // stands there correctly.
  int onPodium = 0;
  for (const char* kind : {"Chef", "Doctor", "RecreationalYouth", "Boxer", "Ninja", "Armor"}) {
    ASSERT_NE(Rig(kind), nullptr) << kind;
    onPodium += OnPodium(kind) ? 1 : 0;
  }
  EXPECT_EQ(onPodium, 1);
  EXPECT_TRUE(OnPodium("Doctor"));
  EXPECT_EQ(StoredSettings::GetInt("RoleType", -1), 1);
  // The ones sent back stand near their own spots again, upright.
  for (const char* kind : {"Chef", "Ninja", "Boxer"}) {
    // The local position is measured from the display spot, the rig's parent. Chef is in the list
    // because it held the podium by default, before the first pick.
    EXPECT_LT(glm::length(Rig(kind)->localPosition()), 4.5f) << kind;
    EXPECT_NEAR(Rig(kind)->localEulerAngles().y, 0, 1e-3) << kind;
  }
}

struct MuteFace {
  std::string label;
  bool onSprite;
};
// Missing objects come back as readable labels, so a failed comparison says which part was absent.
// The sprite "MuteNormal" stands for sound on.
MuteFace FaceOfMute() {
  GameObject* mute = GameObject::Find("Mute");
  if (!mute) return {"(no button)", false};
  GameObject* label = GameObject::Find("MuteLabel");
  const std::string text = label ? label->GetComponent<Text>()->text : "(no label)";
  const auto* image = mute->GetComponent<UiImage>();
  return {text, image->sprite && image->sprite->name == "MuteNormal"};
}

// The mute is the player's: the pause overlay's pause and resume leave it, a reload shows it.
TEST(LobbyTest, TheMuteSurvivesThePauseAndAReloadWithTheRightFace) {
  Content::RegisterAll();
  HeadlessEngine engine;
  engine.Quiet();
  AudioSystem::Init(true);
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
  engine.RunFrames(3);
  EXPECT_EQ(FaceOfMute().label, "声音开");
  EXPECT_TRUE(FaceOfMute().onSprite);
  engine.Click("Mute");
  EXPECT_TRUE(AudioSystem::IsMuted());
  EXPECT_EQ(FaceOfMute().label, "声音关");
  EXPECT_FALSE(FaceOfMute().onSprite);
  // What the Esc overlay does on opening and closing.
  AudioSystem::SetPaused(true);
  // Pause and mute are separate states: ending the pause must not lift the mute.
  AudioSystem::SetPaused(false);
  EXPECT_TRUE(AudioSystem::IsMuted());
  // A reload builds a new button, whose label and sprite have to be taken from the mute state that
  // is still in force.
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
  engine.RunFrames(3);
  EXPECT_TRUE(AudioSystem::IsMuted());
  EXPECT_EQ(FaceOfMute().label, "声音关");
  EXPECT_FALSE(FaceOfMute().onSprite);
  engine.Click("Mute");
  EXPECT_FALSE(AudioSystem::IsMuted());
  EXPECT_EQ(FaceOfMute().label, "声音开");
  EXPECT_EQ(StoredSettings::GetInt("Muted", -1), 0);
  AudioSystem::Shutdown();
}

// Volumes, mute and tap-to-strike set in one run are there in the next, from the settings file.
TEST(LobbyTest, StoredVolumesMuteAndTapToStrikeComeBackAtStart) {
  namespace fs = std::filesystem;
  Content::RegisterAll();
  const fs::path kept = fs::path(::testing::TempDir()) / "rb_lobby_settings.json";
  // A file left by an earlier run would make copy_file fail, since it does not overwrite by
  // default.
  fs::remove(kept);
  {
    // The inner scope is the first run; its engine is gone before the second one is made.
    HeadlessEngine engine;
    engine.Quiet();
    StoredSettings::Open(engine.dataDir() / "settings.json");
    AudioSystem::Init(true);
    Resources::ClearCache();  // the mixer as it ships
    ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
    engine.RunFrames(3);
    GameObject::Find("SliderSFX")->GetComponent<Slider>()->SetValue(-12);
    GameObject::Find("SliderBGM")->GetComponent<Slider>()->SetValue(-25);
    engine.RunFrames(2);
    EXPECT_FALSE(StoredSettings::HasKey("VolumeSFX"));  // a slider being dragged is not written yet
    // The write waits until the slider has been still for a moment: two frames are too short, half
    // a second is enough.
    engine.RunSeconds(0.5f);
    EXPECT_FLOAT_EQ(StoredSettings::GetFloat("VolumeSFX", 99), -12);
    engine.Click("Mute");
    engine.Click("TapToStrike");
    EXPECT_EQ(StoredSettings::GetInt("TapToStrike", -1), 1);
    GameObject::Find("SliderBGM")->GetComponent<Slider>()->SetValue(-30);  // quit right after a change
    // Shutdown has to write the pending -30, or the file would keep -25. The copy is therefore
    // taken afterwards.
    Engine::Shutdown();
    fs::copy_file(engine.dataDir() / "settings.json", kept);
    AudioSystem::Shutdown();
  }
  HeadlessEngine engine;
  engine.Quiet();
  StoredSettings::Open(kept);
  AudioSystem::Init(true);
  // A cached mixer would still carry the first run's volumes; after this, -30 can only have come
  // from the file.
  Resources::ClearCache();
  // Sound is on before the lobby loads, which proves that the load itself brings the mute back.
  ASSERT_FALSE(AudioSystem::IsMuted());
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
  engine.RunFrames(3);
  EXPECT_FLOAT_EQ(GameObject::Find("SliderSFX")->GetComponent<Slider>()->value(), -12);
  EXPECT_FLOAT_EQ(GameObject::Find("SliderBGM")->GetComponent<Slider>()->value(), -30);
  // The slider could show the right number while the sound ignored it, so the mixer is asked too.
  float dB = 0;
  ASSERT_TRUE(AudioManager::audioMixer);
  EXPECT_TRUE(AudioManager::audioMixer->GetFloat("BGM", dB));
  EXPECT_FLOAT_EQ(dB, -30);
  EXPECT_TRUE(AudioSystem::IsMuted());
  EXPECT_EQ(FaceOfMute().label, "声音关");
  GameObject* tap = GameObject::Find("TapToStrike");
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(GameObject::Find("TapToStrikeName")->GetComponent<Text>()->text, "轻点出拳");
  EXPECT_EQ(GameObject::Find("TapToStrikeLabel")->GetComponent<Text>()->text, "开");
  AudioSystem::Shutdown();
  StoredSettings::Close();
  fs::remove(kept);
}

// The 画质 row steps 高 → 中 → 低 → 高; a level picked there is the player's own.
TEST(LobbyTest, QualityButtonStepsThroughTheLevelsAndStoresThem) {
  Content::RegisterAll();
  HeadlessEngine engine;
  engine.Quiet();
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
  engine.RunFrames(3);
  EXPECT_EQ(GameObject::Find("QualityName")->GetComponent<Text>()->text, "画质");
  Text* label = GameObject::Find("QualityLabel")->GetComponent<Text>();
  EXPECT_EQ(label->text, "高");
  // The default level is shown but not stored, which keeps it distinct from a level the player
  // picked.
  EXPECT_FALSE(StoredSettings::HasKey("Quality"));
  // The stored number is the level's place from the top: 高 is 0, 中 is 1, 低 is 2. The third click
  // wraps round to 0.
  for (const auto& [shown, stored] : {std::pair{"中", 1}, std::pair{"低", 2}, std::pair{"高", 0}}) {
    engine.Click("Quality");
    engine.RunFrames(1);
    EXPECT_EQ(label->text, shown);
    EXPECT_EQ(StoredSettings::GetInt("Quality", -1), stored);
  }
  EXPECT_EQ(StoredSettings::GetInt("QualityChosen", 0), 1);
}

// Buttons that hide with their screen, or whose panel closes, come back unlit.
TEST(LobbyTest, HighlightsClearWhenTheButtonHidesOrItsPanelCloses) {
  Content::RegisterAll();
  HeadlessEngine engine;
  engine.Quiet();
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
  engine.RunFrames(3);
  // A button counts as lit when its sprite is its own name plus "Hover", such as "SettingsHover".
  auto lit = [](const char* name) {
    GameObject* go = GameObject::Find(name);
    const auto* image = go ? go->GetComponent<UiImage>() : nullptr;
    return image && image->sprite && image->sprite->name == std::string(name) + "Hover";
  };
  // Looked up before the click, so the checks on the hidden button do not depend on finding it by
  // name.
  GameObject* choose = GameObject::Find("ChooseRole");
  engine.Click("ChooseRole");  // hidden at once, with the pointer still on it: no exit event
  ASSERT_FALSE(choose->activeInHierarchy());
  EXPECT_EQ(choose->GetComponent<UiImage>()->sprite->name, "ChooseRoleNormal");
  engine.Click("RoleBack");
  engine.Click("Settings");
  EXPECT_TRUE(lit("Settings"));  // the pointer is still over it
  engine.RunSeconds(0.5f);       // the panel slides in
  engine.Click("SettingsClose");
  engine.RunFrames(2);
  EXPECT_FALSE(lit("Settings"));
}


TEST(LobbyTest, RoomsAreAskedForByCreatingOrByACodeFromThePad) {
  Content::RegisterAll();
  HeadlessEngine engine;
  engine.Quiet();
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
  engine.RunFrames(3);
  std::string asked;
  // Takes away any request left from before, so the next one can only come from CreateRoom.
  RoomRequests::Take(asked);
  engine.Click("Online");
  engine.RunFrames(2);
  engine.Click("CreateRoom");
  ASSERT_TRUE(RoomRequests::Take(asked));
  EXPECT_EQ(asked, "new");
  // Not a whole code yet: nothing is asked; a seventh character and 删除 do what they say.
  for (const char* key : {"RoomKey3", "RoomKeyA", "RoomKeyC", "RoomKeyE", "RoomKey4"}) engine.Click(key);
  engine.Click("RoomEntryJoin");
  // Also shows that the earlier Take used up the "new" request.
  EXPECT_FALSE(RoomRequests::Take(asked));
  // After 3ACE4, F makes six characters, H is ignored as a seventh, the erase leaves 3ACE4 and Y
  // completes 3ACE4Y.
  for (const char* key : {"RoomKeyF", "RoomKeyH", "RoomEntryErase", "RoomKeyY"}) engine.Click(key);
  auto* entry = FindObjectOfType<RoomCodeEntry>();
  ASSERT_NE(entry, nullptr);
  // The display puts spaces between the characters; the request carries the code without them.
  EXPECT_EQ(entry->display->text, "3 A C E 4 Y");
  engine.Click("RoomEntryJoin");
  ASSERT_TRUE(RoomRequests::Take(asked));
  EXPECT_EQ(asked, "3ACE4Y");
  entry->Type('o');  // not a code's character
  EXPECT_EQ(entry->code, "3ACE4Y");
}

}  // namespace

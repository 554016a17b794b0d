/*
 * Builds the lobby as a 3D show of one rig per fighter kind with a canvas over it, which holds the
 * main screen, the fighter choice and the settings panel. Scenery fills an array of rigs and
 * KindPicker takes a copy, so a button, its rig and its mark share one kind number. Picking a kind
 * moves its rig into the trigger volume on the podium; the RoleTrigger components there deal with
 * the choice, and the picker itself stores nothing. Button listeners outlive the builder's local
 * variables, so they hold Ref handles and test them before use.
 */
#include "content/scene_lobby.h"

#include <array>
#include <string>
#include <vector>

#include "content/rig_templates.h"
#include "content/scene_kit.h"
#include "content/stage_catalogue.h"
#include "fighter/random_create.h"
#include "fighter/role_game.h"
#include "fighter/role_manager.h"
#include "fighter/role_trigger.h"
#include "frontend/audio_manager.h"
#include "frontend/button_click_background.h"
#include "frontend/button_scenes.h"
#include "frontend/button_show_canvas.h"
#include "frontend/button_start_object.h"
#include "frontend/button_start_sound.h"
#include "frontend/menu_manager.h"
#include "frontend/switch_animation.h"
#include "frontend/text_show.h"
#include "match/game_network.h"
#include "match/initialization_value.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/time.h"
#include "frontend/button_background.h"
#include "platform/resources.h"
#include "platform/stored_settings.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/ui_image.h"

namespace Content {
namespace {
using namespace Kit;

const char* KindTitle(int kind) {
  // The titles follow the order of the kind numbers. A new kind needs its title here too: an entry
  // left out would be a null pointer, not an empty string, and MakeButton turns the result into a
  // std::string.
  static const char* names[kRoleTypeCount] = {"厨师", "医生", "街头少年", "拳击手", "忍者", "铁甲"};
  return kind >= 0 && kind < kRoleTypeCount ? names[kind] : "";
}

constexpr Vector3 kPodium{0, 0.25f, -1.5f};

// The fighter choice: the picked kind's rig steps onto the podium (into the selection volume),
// the one it replaces goes back among the others. The podium turns it slowly for show.
class KindPicker : public Component {
 public:
  std::array<Ref<RoleGame>, kRoleTypeCount> rigs;
  std::array<Ref<UiImage>, kRoleTypeCount> marks;
  // -1 means that nothing is picked yet; Pick and Update test for it before they index the rigs.
  int picked = -1;

  // The choice waits for Start because the rigs and marks are filled in after the component is
  // added. A stored number outside the range is turned away by Pick and leaves nothing picked.
  void Start() override { Pick(StoredSettings::GetInt("RoleType")); }

  void Pick(int kind) {
    // The range is tested before the array is touched. A refused pick changes nothing: the earlier
    // rig stays picked and its mark stays lit.
    if (kind < 0 || kind >= kRoleTypeCount || !rigs[kind]) return;
    if (picked >= 0 && picked != kind && rigs[picked])
      if (auto* scatter = rigs[picked]->GetComponent<RandomCreate>()) scatter->RandomTransform();
    picked = kind;
    Transform* t = rigs[kind]->transform();
    t->SetPosition(kPodium);
    // Half a turn makes the rig face the camera, which stands on the negative z side. Picking the
    // same kind again brings it back to this pose.
    t->SetRotation(Math::Euler(0, 180, 0));
    // Going through all the marks lights the new one and clears the old one in a single pass.
    for (int i = 0; i < kRoleTypeCount; ++i)
      if (marks[i]) marks[i]->SetEnabled(i == kind);
  }

  void Update() override {
    // At 25 degrees a second a full turn takes 14.4 seconds, whatever the frame rate.
    if (picked >= 0 && rigs[picked]) rigs[picked]->transform()->Rotate(Vector3(0, 1, 0), 25 * Time::deltaTime, Space::World);
  }
};

// One displayed rig of each kind, standing still as a statue; the rig root carries a small
// trigger box so that the selection volume can see which rig stepped in.
RoleGame* DisplayRig(Scene& s, int kind, Vector3 origin) {
  GameObject* spot = s.CreateGameObject(std::string("Display") + RoleTypeName(static_cast<RoleType>(kind)));
  spot->transform()->SetPosition(origin);
  spot->transform()->SetRotation(Math::Euler(0, 180, 0));
  GameObject* rigRoot = BuildRig(static_cast<RoleType>(kind), spot->transform());
  // Kinematic bodies are not moved by gravity or contacts, so the ragdoll keeps its pose. Inactive
  // parts are included, and the marker body added below needs its own setting because this loop
  // has already run.
  for (Rigidbody* rb : rigRoot->GetComponentsInChildren<Rigidbody>(true)) rb->isKinematic = true;
  auto* marker = rigRoot->AddComponent<Rigidbody>();
  marker->isKinematic = true;
  marker->useGravity = false;
  auto* box = rigRoot->AddComponent<BoxCollider>();
  box->isTrigger = true;
  // With its centre at 0.9 the box reaches from 0.2 to 1.6 above the root. On the podium that is
  // 0.45 to 1.85, well inside the selection volume, which spans 0.25 to 2.65.
  box->size = {0.5f, 1.4f, 0.5f};
  box->center = {0, 0.9f, 0};
  auto* rig = rigRoot->GetComponent<RoleGame>();
  spot->AddComponent<RandomCreate>()->roleGame = rig;
  return rig;
}

void Scenery(Scene& s, std::array<Ref<RoleGame>, kRoleTypeCount>& rigs) {
  Sky(s, 0.6f);
  GameObject* light = s.CreateGameObject("Light");
  light->transform()->SetEulerAngles({48, 20, 0});
  light->AddComponent<Light>()->intensity = 1.1f;
  GameObject* cameraObject = s.CreateGameObject("MainCamera");
  cameraObject->tag = "MainCamera";
  // The menu column covers the left third of the screen: the podium and the six kinds stand to
  // the right of it.
  cameraObject->transform()->SetPosition({-4, 5, -12});
  cameraObject->transform()->LookAt({-2.5f, 1, 5});
  cameraObject->AddComponent<Camera>()->fieldOfView = 52;

  // The cylinder reaches half a metre up and down from its centre at -0.5, so its top is at height
  // 0, where the rigs stand.
  GameObject* floor = Block(s, "Floor", PrimitiveType::Cylinder, {0, -0.5f, 6}, {70, 0.5f, 70},
                            Paint("LobbyFloor", Color(0.93f, 0.86f, 0.72f), 0.2f));
  floor->tag = "Floor";
  auto podiumPaint = Paint("Podium", kAccent, 0.5f);
  podiumPaint->emissionColor = Color(0.25f, 0.12f, 0);
  // The same sum puts the podium's top at 0.125 + 0.125 = 0.25, the height in kPodium. Change both
  // together, or the picked rig will float or sink.
  Block(s, "Podium", PrimitiveType::Cylinder, {kPodium.x, 0.125f, kPodium.z}, {2.4f, 0.125f, 2.4f}, podiumPaint);

  GameObject* display = s.CreateGameObject("RoleDisplay");
  display->AddComponent<RoleManager>();
  for (int k = 0; k < kRoleTypeCount; ++k) {
    // Three columns and as many rows as needed, 6.5 apart: kind 4 is in column 1, row 1, and
    // stands at x = 0, z = 12.5.
    const Vector3 origin(-6.5f + 6.5f * static_cast<float>(k % 3), 0, 6 + 6.5f * static_cast<float>(k / 3));
    rigs[k] = DisplayRig(s, k, origin);
  }

  // The selection volume on the podium: the kind goes to the stored settings for the stages
  // and to the role file.
  GameObject* volume = s.CreateGameObject("RoleTrigger");
  volume->transform()->SetPosition(kPodium + Vector3(0, 1.2f, 0));
  auto* box = volume->AddComponent<BoxCollider>();
  box->isTrigger = true;
  // The volume covers z from -2.5 to -0.5, while the front row of rigs starts at z = 6, so a rig
  // in its starting place does not touch it.
  box->size = {2, 2.4f, 2};
  // Both triggers share the one box and differ only in this flag, one for each place the choice
  // goes to.
  volume->AddComponent<RoleTrigger>()->ifPlayerPrefs = true;
  volume->AddComponent<RoleTrigger>()->ifPlayerPrefs = false;
}

// Reads the mixer's present level, so that a settings slider opens where the sound really is.
// Without the mixer it gives 0 dB, the top of the slider's range.
float MixerValue(const char* parameter) {
  float dB = 0;
  if (auto mixer = Resources::Load<AudioMixer>("声音\\PlayerAudioMixer")) mixer->GetFloat(parameter, dB);
  return dB;
}

}  // namespace

void RegisterLobbyScene() {
  SceneManager::Register("GameLobbySingle", [](Scene& s) {
    EventSystemObject(s);
    SaveObjectHolder(s);
    AudioManagerObject(s);
    MusicObject(s, "声音\\UI\\平静1");
    GameObject* network = s.CreateGameObject("GameNetwork");
    network->tag = "GameNetwork";
    network->AddComponent<GameNetwork>();
    network->AddComponent<InitializationValue>();

    // Scenery has to fill this array before the picker copies it further down; a copy taken
    // earlier would hold empty handles.
    std::array<Ref<RoleGame>, kRoleTypeCount> rigs;
    Scenery(s, rigs);

    // One clip serves the stage buttons and the kind buttons; the listeners that capture it share
    // its ownership.
    auto click = Resources::Load<AudioClip>("声音\\UI\\点击1");
    GameObject* canvas = UiCanvas(s, "LobbyCanvas");

    // The main screen: title and the column of buttons.
    GameObject* mainScreen = UiFill("MainScreen", canvas);
    // Anchor and pivot are both the top left corner, so the position reads as 80 to the right and
    // 60 down from the screen's corner.
    GameObject* title = UiRect("Title", mainScreen, {0, 1}, {0, 1}, {80, -60}, {900, 150});
    Text* titleText = Label(title, "RAGBRAWL", 120, kAccent, TextAnchor::MiddleLeft, true);
    titleText->outline = true;
    titleText->outlineWidth = 5;
    title->AddComponent<SwitchAnimation>();
    GameObject* subtitle = UiRect("Subtitle", mainScreen, {0, 1}, {0, 1}, {90, -205}, {900, 60});
    Label(subtitle, "布娃娃大乱斗", 48, kPaper, TextAnchor::MiddleLeft, true)->outline = true;

    // One button per stage in the catalogue, then the random one (an empty scene name: the
    // button draws the stage).
    struct StageButton {
      const char* name;
      const char* label;
      const char* scene;
    };
    std::vector<StageButton> stages;
    for (const StageRow& row : Stages()) stages.push_back({row.lobbyButton, row.title, row.scene});
    stages.push_back({"RandomStage", "随机挑战", ""});
    // Heights count from the middle of the screen, and each 100-high button takes a step of 125.
    // With two stages in the catalogue the stage buttons sit at 180, 55 and -70, the role button
    // at -195 and the bottom row at -320. A fourth catalogue stage would put the bottom row's
    // centre at -570, past the screen edge at -540.
    float y = 180;
    for (const StageButton& st : stages) {
      ButtonParts b = MakeButton(st.name, mainScreen, st.label, {0, 0.5f}, {310, y}, {460, 100}, 44);
      auto* scenes = b.go->AddComponent<ButtonScenes>();
      scenes->audioClip = click;
      Ref<ButtonScenes> ref = scenes;
      // The listener needs the scene name long after this loop and its vector are gone, so it
      // captures its own copy.
      const std::string target = st.scene;
      b.button->onClick.AddListener([ref, target] {
        if (ref) ref->OnButtonScene(target);
      });
      // A pointer arrow next to the hovered stage.
      GameObject* arrow = UiRect(std::string(st.name) + "Arrow", b.go, {0, 0.5f}, {1, 0.5f}, {-10, 0}, {60, 60});
      // The arrow's right edge is 10 left of the button, whose own left edge is at 80, so it fills
      // 10 to 70 from the screen's side.
      Label(arrow, "▶", 44, kAccent, TextAnchor::MiddleRight, true);
      // The dot has the same rectangle as the arrow, so one can take the other's place without
      // anything shifting.
      GameObject* idle = UiRect(std::string(st.name) + "Dot", b.go, {0, 0.5f}, {1, 0.5f}, {-10, 0}, {60, 60});
      Label(idle, "·", 44, Color(1, 1, 1, 0.6f), TextAnchor::MiddleRight, true);
      // The pointer is taken to be elsewhere at first, so the dot shows and the arrow does not.
      arrow->SetActive(false);
      auto* swap = b.go->AddComponent<ButtonStartObject>();
      swap->startObject = idle;
      swap->cutObject = arrow;
      y -= 125;
    }

    ButtonParts choose = MakeButton("ChooseRole", mainScreen, "选择角色", {0, 0.5f}, {310, y}, {460, 100}, 44,
                                    Color(0.2f, 0.6f, 0.42f), Color(0.28f, 0.74f, 0.52f));
    y -= 125;
    // Settings covers 80 to 310 and Quit 320 to 530, so the two share one row within the column's
    // 80 to 540.
    ButtonParts settings = MakeButton("Settings", mainScreen, "设置", {0, 0.5f}, {195, y}, {230, 90}, 38,
                                      Color(0.35f, 0.37f, 0.45f), Color(0.48f, 0.5f, 0.6f));
    ButtonParts quit = MakeButton("Quit", mainScreen, "退出", {0, 0.5f}, {425, y}, {210, 90}, 38,
                                  Color(0.55f, 0.24f, 0.24f), Color(0.72f, 0.3f, 0.3f));
    auto* quitter = quit.go->AddComponent<ButtonScenes>();
    Ref<ButtonScenes> quitRef = quitter;
    quit.button->onClick.AddListener([quitRef] {
      if (quitRef) quitRef->ReturnGame();
    });

    // The mute toggle, top right: its face shows whether sound is on.
    ButtonParts mute = MakeButton("Mute", canvas, "声音", {1, 1}, {-130, -80}, {180, 90}, 36,
                                  Color(0.2f, 0.6f, 0.42f), Color(0.2f, 0.6f, 0.42f));
    // The hover swap has to be off here: it would put its own sprite on the image and wipe out the
    // face that tells on from off. The button hangs on the canvas itself, so it stays in view on
    // both screens.
    mute.go->GetComponent<ButtonBackground>()->SetEnabled(false);
    auto* muteFace = mute.go->AddComponent<ButtonClickBackground>();
    muteFace->image = mute.image;
    muteFace->spriteEnter = mute.image->sprite;
    muteFace->spriteExit = Sprite::Solid("MuteOff", Color(0.45f, 0.45f, 0.5f));
    auto* muter = mute.go->AddComponent<ButtonStartSound>();
    Ref<ButtonStartSound> muterRef = muter;
    Ref<ButtonClickBackground> faceRef = muteFace;
    // A single listener calls both, so each click changes the sound and the face together.
    mute.button->onClick.AddListener([muterRef, faceRef] {
      if (muterRef) muterRef->OnStartSound();
      if (faceRef) faceRef->OnClickBackground();
    });

    GameObject* info = UiRect("NetworkInfo", canvas, {0, 0}, {0, 0}, {30, 20}, {800, 44});
    auto* shower = info->AddComponent<TextShow>();
    shower->text = Label(info, "", 26, Color(1, 1, 1, 0.6f), TextAnchor::MiddleLeft);

    // The fighter choice screen.
    GameObject* roleScreen = UiFill("RoleScreen", canvas);
    GameObject* header = UiRect("RoleHeader", roleScreen, {0, 1}, {0, 1}, {80, -60}, {1000, 120});
    Label(header, "选择你的角色", 84, kAccent, TextAnchor::MiddleLeft, true)->outline = true;
    // The picker has an object of its own outside the role screen, because that screen starts
    // hidden and the picker must still choose the stored kind and turn the rig.
    GameObject* kindPickerObject = s.CreateGameObject("KindPicker");
    auto* picker = kindPickerObject->AddComponent<KindPicker>();
    picker->rigs = rigs;
    for (int k = 0; k < kRoleTypeCount; ++k) {
      // Two columns 300 apart and rows 130 apart: kind 3 is in column 1, row 1, and its button is
      // centred at (530, 30).
      const Vector2 at(230 + 300 * static_cast<float>(k % 2), 160 - 130 * static_cast<float>(k / 2));
      ButtonParts b = MakeButton(std::string("Kind") + RoleTypeName(static_cast<RoleType>(k)), roleScreen, KindTitle(k),
                                 {0, 0.5f}, at, {270, 100}, 40);
      GameObject* mark = UiRect("Picked", b.go, {0.5f, 0}, {0.5f, 0}, {0, 8}, {200, 8});
      picker->marks[k] = Fill(mark, kAccent, 4);
      // The mark lies on the button and must not catch clicks meant for it.
      picker->marks[k]->raycastTarget = false;
      Ref<KindPicker> pickRef = picker;
      // k is captured by value, since a reference to the loop counter would be dead by the time of
      // a click.
      b.button->onClick.AddListener([pickRef, k] {
        if (pickRef) pickRef->Pick(k);
      });
      b.button->onClick.AddListener([click] { AudioManager::PlaySound(click); });
    }
    ButtonParts back = MakeButton("RoleBack", roleScreen, "返回", {0, 0.5f}, {380, -260}, {300, 100}, 44,
                                  Color(0.35f, 0.37f, 0.45f), Color(0.48f, 0.5f, 0.6f));
    // This pair and the one on the role button below are mirror images, each showing the screen
    // that the other hides.
    auto* toMain = back.go->AddComponent<ButtonShowCanvas>();
    toMain->showCanvas = mainScreen;
    toMain->hideCanvas = roleScreen;
    Ref<ButtonShowCanvas> toMainRef = toMain;
    back.button->onClick.AddListener([toMainRef] {
      if (toMainRef) toMainRef->OnShowHideCanvas();
    });
    // The role button is wired only now because the screen it opens did not exist when the button
    // was made.
    auto* toRoles = choose.go->AddComponent<ButtonShowCanvas>();
    toRoles->showCanvas = roleScreen;
    toRoles->hideCanvas = mainScreen;
    Ref<ButtonShowCanvas> toRolesRef = toRoles;
    choose.button->onClick.AddListener([toRolesRef] {
      if (toRolesRef) toRolesRef->OnShowHideCanvas();
    });
    // Exactly one of the two screens should be active at a time, and the lobby opens on the main
    // one.
    roleScreen->SetActive(false);

    // The settings panel slides down from above the top edge.
    const Vector2 panelSize(760, 380);
    // The panel hangs by its top edge, so at y = 760 its bottom is still 380 above the screen and
    // none of it shows. At y = 0 it would sit flush with the top.
    GameObject* panel = UiRect("SettingsPanel", canvas, {0.5f, 1}, {0.5f, 1}, {0, 2 * panelSize.y}, panelSize);
    Fill(panel, Color(0.1f, 0.12f, 0.2f, 0.94f), 24);
    GameObject* panelTitle = UiRect("SettingsTitle", panel, {0.5f, 1}, {0.5f, 1}, {0, -20}, {700, 80});
    Label(panelTitle, "设置", 56, kAccent, TextAnchor::MiddleCenter, true);
    struct Row {
      const char* name;
      const char* label;
      const char* parameter;
      float y;
    };
    // Each row's height is measured down from the panel's top edge. The labels take 50 to 200
    // across and the sliders 210 to 670, within the panel's 760.
    for (const Row& row : {Row{"SliderSFX", "音效", "SFX", -150}, Row{"SliderBGM", "音乐", "BGM", -240}}) {
      GameObject* label = UiRect(std::string(row.name) + "Label", panel, {0, 1}, {0, 0.5f}, {50, row.y}, {150, 60});
      Label(label, row.label, 40, kPaper, TextAnchor::MiddleLeft, true);
      // Decibels, as the mixer takes them; the bottom of the range is as good as silent.
      Slider* slider = MakeSlider(row.name, panel, {0, 1}, {440, row.y}, {460, 30}, -40, 0, MixerValue(row.parameter));
      // Bound here as well as by the audio manager, which connects only the lobby it started in.
      const std::string parameter = row.parameter;
      // Whatever is not "SFX" goes to the music volume, so a third row would need a branch of its
      // own. The listener is added after the slider has its first value, so building the panel
      // does not change the mixer.
      slider->onValueChanged.AddListener([parameter](float v) {
        if (parameter == "SFX") AudioManager::SetSFXVolume(v);
        else AudioManager::SetBGMVolume(v);
      });
    }
    // The settings button and the panel's close button both work through this one manager, which
    // is given the panel to handle.
    auto* menu = canvas->AddComponent<MenuManager>();
    menu->gameUI = panel;
    Ref<MenuManager> menuRef = menu;
    settings.button->onClick.AddListener([menuRef] {
      if (menuRef) menuRef->OnIfMenu();
    });
    ButtonParts close = MakeButton("SettingsClose", panel, "关闭", {0.5f, 0}, {0, 60}, {220, 80}, 36);
    // The close button is a child of the panel and so moves in and out along with it.
    close.button->onClick.AddListener([menuRef] {
      if (menuRef) menuRef->HideMenu();
    });
  });
}

}  // namespace Content

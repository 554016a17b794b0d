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
#include "frontend/button_scenes.h"
#include "frontend/button_show_canvas.h"
#include "frontend/button_start_object.h"
#include "frontend/button_quality.h"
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
#include "frontend/button_text_color.h"
#include "frontend/screen_layout.h"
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
  int picked = -1;

  // A stored kind out of range shows the first kind, as the stages then play it.
  void Start() override {
    const int stored = StoredSettings::GetInt("RoleType");
    Pick(stored >= 0 && stored < kRoleTypeCount ? stored : 0);
  }

  void Pick(int kind) {
    if (kind < 0 || kind >= kRoleTypeCount || !rigs[kind]) return;
    if (picked >= 0 && picked != kind && rigs[picked]) SendBack(rigs[picked].Get());
    picked = kind;
    Transform* t = rigs[kind]->transform();
    t->SetPosition(kPodium);
    t->SetRotation(Math::Euler(0, 180, 0));
    for (int i = 0; i < kRoleTypeCount; ++i)
      if (marks[i]) marks[i]->SetEnabled(i == kind);
  }

  void Update() override {
    if (picked >= 0 && rigs[picked]) rigs[picked]->transform()->Rotate(Vector3(0, 1, 0), 25 * Time::deltaTime, Space::World);
  }

 private:
  // The scatter lives on the display spot that holds the rig, not on the rig itself.
  static void SendBack(RoleGame* rig) {
    Transform* spot = rig->transform()->parent();
    RandomCreate* scatter = spot ? spot->gameObject()->GetComponent<RandomCreate>() : nullptr;
    rig->transform()->SetLocalRotation(Math::Euler(0, 0, 0));
    if (scatter) scatter->RandomTransform();
    else rig->transform()->SetLocalPosition(Vector3(0));
  }
};

// What each kind's skill does, one line under its button.
const char* KindSkill(int kind) {
  static const char* lines[kRoleTypeCount] = {
      "抡起大手横扫，碰到就倒",  // throwing
      "甩出一把飞针",            // needle
      "疾跑：8 秒内跑得更快",     // speed-up
      "蛮力：8 秒更壮，拳拳击倒",  // strengthen
      "分身：两个帮手助战 15 秒",  // clones
      "举盾：10 秒护盾挡在身前",   // sword and shield
  };
  return kind >= 0 && kind < kRoleTypeCount ? lines[kind] : "";
}

// One displayed rig of each kind, standing still as a statue; the rig root carries a small
// trigger box so that the selection volume can see which rig stepped in.
RoleGame* DisplayRig(Scene& s, int kind, Vector3 origin) {
  GameObject* spot = s.CreateGameObject(std::string("Display") + RoleTypeName(static_cast<RoleType>(kind)));
  spot->transform()->SetPosition(origin);
  spot->transform()->SetRotation(Math::Euler(0, 180, 0));
  GameObject* rigRoot = BuildRig(static_cast<RoleType>(kind), spot->transform());
  for (Rigidbody* rb : rigRoot->GetComponentsInChildren<Rigidbody>(true)) rb->isKinematic = true;
  auto* marker = rigRoot->AddComponent<Rigidbody>();
  marker->isKinematic = true;
  marker->useGravity = false;
  auto* box = rigRoot->AddComponent<BoxCollider>();
  box->isTrigger = true;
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

  GameObject* floor = Block(s, "Floor", PrimitiveType::Cylinder, {0, -0.5f, 6}, {70, 0.5f, 70},
                            Paint("LobbyFloor", Color(0.93f, 0.86f, 0.72f), 0.2f));
  floor->tag = "Floor";
  auto podiumPaint = Paint("Podium", kAccent, 0.5f);
  podiumPaint->emissionColor = Color(0.25f, 0.12f, 0);
  Block(s, "Podium", PrimitiveType::Cylinder, {kPodium.x, 0.125f, kPodium.z}, {2.4f, 0.125f, 2.4f}, podiumPaint);

  GameObject* display = s.CreateGameObject("RoleDisplay");
  display->AddComponent<RoleManager>();
  for (int k = 0; k < kRoleTypeCount; ++k) {
    const Vector3 origin(-6.5f + 6.5f * static_cast<float>(k % 3), 0, 6 + 6.5f * static_cast<float>(k / 3));
    rigs[k] = DisplayRig(s, k, origin);
  }

  // The selection volume on the podium: the kind goes to the stored settings for the stages
  // and to the role file.
  GameObject* volume = s.CreateGameObject("RoleTrigger");
  volume->transform()->SetPosition(kPodium + Vector3(0, 1.2f, 0));
  auto* box = volume->AddComponent<BoxCollider>();
  box->isTrigger = true;
  box->size = {2, 2.4f, 2};
  volume->AddComponent<RoleTrigger>()->ifPlayerPrefs = true;
  volume->AddComponent<RoleTrigger>()->ifPlayerPrefs = false;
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

    std::array<Ref<RoleGame>, kRoleTypeCount> rigs;
    Scenery(s, rigs);

    auto click = Resources::Load<AudioClip>("声音\\UI\\点击1");
    GameObject* canvas = UiCanvas(s, "LobbyCanvas");
    // Everything sits inside the screen's safe area (notches, rounded corners).
    GameObject* safe = UiFill("SafeArea", canvas);
    safe->AddComponent<SafeAreaFit>();

    // The main screen: title and the column of buttons, fitted to the height there is.
    GameObject* mainScreen = UiFill("MainScreen", safe);
    auto* mainColumn = mainScreen->AddComponent<MenuColumn>();
    mainColumn->top = 30;
    mainColumn->bottom = 30;
    GameObject* title = UiRect("Title", mainScreen, {0, 1}, {0, 1}, {80, 0}, {900, 150});
    Text* titleText = Label(title, "RAGBRAWL", 120, kAccent, TextAnchor::MiddleLeft, true);
    titleText->outline = true;
    titleText->outlineWidth = 5;
    title->AddComponent<SwitchAnimation>();
    mainColumn->rows.push_back({title, 150, 0});
    GameObject* subtitle = UiRect("Subtitle", mainScreen, {0, 1}, {0, 1}, {90, 0}, {900, 60});
    Label(subtitle, "布娃娃大乱斗", 48, kPaper, TextAnchor::MiddleLeft, true)->outline = true;
    mainColumn->rows.push_back({subtitle, 60, 40});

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
    for (const StageButton& st : stages) {
      ButtonParts b = MakeButton(st.name, mainScreen, st.label, {0, 1}, {310, 0}, {460, 100}, 44);
      mainColumn->rows.push_back({b.go, 100, 25, 9});
      auto* scenes = b.go->AddComponent<ButtonScenes>();
      scenes->audioClip = click;
      Ref<ButtonScenes> ref = scenes;
      const std::string target = st.scene;
      b.button->onClick.AddListener([ref, target] {
        if (ref) ref->OnButtonScene(target);
      });
      // A pointer arrow next to the hovered stage.
      GameObject* arrow = UiRect(std::string(st.name) + "Arrow", b.go, {0, 0.5f}, {1, 0.5f}, {-10, 0}, {60, 60});
      Label(arrow, "▶", 44, kAccent, TextAnchor::MiddleRight, true);
      GameObject* idle = UiRect(std::string(st.name) + "Dot", b.go, {0, 0.5f}, {1, 0.5f}, {-10, 0}, {60, 60});
      Label(idle, "·", 44, Color(1, 1, 1, 0.6f), TextAnchor::MiddleRight, true);
      arrow->SetActive(false);
      auto* swap = b.go->AddComponent<ButtonStartObject>();
      swap->startObject = idle;
      swap->cutObject = arrow;
    }

    // The last row: the fighter choice, the settings and quitting, side by side.
    GameObject* menuRow = UiRect("MenuRow", mainScreen, {0, 1}, {0, 0.5f}, {80, 0}, {460, 100});
    mainColumn->rows.push_back({menuRow, 100, 0, 9});
    auto rowButton = [&](const char* name, const char* label, float x, float width, Color face, Color hover) {
      ButtonParts b = MakeButton(name, menuRow, label, {0, 0.5f}, {x + width / 2, 0}, {width, 100}, 38, face, hover);
      auto* rt = b.go->GetComponent<RectTransform>();
      rt->anchorMin.y = 0;  // as tall as the row
      rt->anchorMax.y = 1;
      rt->sizeDelta.y = 0;
      return b;
    };
    ButtonParts choose = rowButton("ChooseRole", "选择角色", 0, 210, Color(0.2f, 0.6f, 0.42f), Color(0.28f, 0.74f, 0.52f));
    ButtonParts settings = rowButton("Settings", "设置", 222, 116, Color(0.35f, 0.37f, 0.45f), Color(0.48f, 0.5f, 0.6f));
    ButtonParts quit = rowButton("Quit", "退出", 350, 110, Color(0.55f, 0.24f, 0.24f), Color(0.72f, 0.3f, 0.3f));
    auto* quitter = quit.go->AddComponent<ButtonScenes>();
    Ref<ButtonScenes> quitRef = quitter;
    quit.button->onClick.AddListener([quitRef] {
      if (quitRef) quitRef->ReturnGame();
    });

    // The mute toggle, top right: its face and label say whether sound is on, after every load.
    ButtonParts mute = MakeButton("Mute", safe, "声音开", {1, 1}, {-130, -80}, {200, 100}, 34,
                                  Color(0.2f, 0.6f, 0.42f), Color(0.2f, 0.6f, 0.42f));
    mute.go->GetComponent<ButtonBackground>()->SetEnabled(false);
    auto* muter = mute.go->AddComponent<ButtonStartSound>();
    muter->face = {mute.image, mute.image->sprite, Sprite::Solid("MuteOff", Color(0.45f, 0.45f, 0.5f)), mute.label,
                   "声音开", "声音关"};
    Ref<ButtonStartSound> muterRef = muter;
    mute.button->onClick.AddListener([muterRef] {
      if (muterRef) muterRef->OnStartSound();
    });

    GameObject* info = UiRect("NetworkInfo", safe, {1, 0}, {1, 0}, {-30, 20}, {700, 44});
    auto* shower = info->AddComponent<TextShow>();
    shower->text = Label(info, "", 26, Color(1, 1, 1, 0.6f), TextAnchor::MiddleRight);

    // The fighter choice screen: two kinds a row, each with the line that says what its skill does.
    GameObject* roleScreen = UiFill("RoleScreen", safe);
    auto* roleColumn = roleScreen->AddComponent<MenuColumn>();
    roleColumn->top = 30;
    roleColumn->bottom = 30;
    GameObject* header = UiRect("RoleHeader", roleScreen, {0, 1}, {0, 1}, {80, 0}, {1000, 120});
    Label(header, "选择你的角色", 84, kAccent, TextAnchor::MiddleLeft, true)->outline = true;
    roleColumn->rows.push_back({header, 120, 30});
    GameObject* kindPickerObject = s.CreateGameObject("KindPicker");
    auto* picker = kindPickerObject->AddComponent<KindPicker>();
    picker->rigs = rigs;
    GameObject* kindRow = nullptr;
    for (int k = 0; k < kRoleTypeCount; ++k) {
      if (k % 2 == 0) {
        kindRow = UiRect("KindRow" + std::to_string(k / 2), roleScreen, {0, 1}, {0, 1}, {80, 0}, {620, 150});
        roleColumn->rows.push_back({kindRow, 150, 18, 13});  // the button is 70 % of it
      }
      const std::string kindName = RoleTypeName(static_cast<RoleType>(k));
      GameObject* cell = UiRect("Cell" + kindName, kindRow, {0, 0}, {0, 0}, {320.0f * static_cast<float>(k % 2), 0}, {300, 0});
      auto* cellRect = cell->GetComponent<RectTransform>();
      cellRect->anchorMax.y = 1;
      ButtonParts b = MakeButton("Kind" + kindName, cell, KindTitle(k), {0.5f, 1}, {0, 0}, {300, 100}, 40);
      auto* buttonRect = b.go->GetComponent<RectTransform>();
      buttonRect->anchorMin = {0, 0.3f};  // the upper part of the cell
      buttonRect->anchorMax = {1, 1};
      buttonRect->anchoredPosition = Vector2(0);
      buttonRect->sizeDelta = Vector2(0);
      GameObject* skill = UiRect("Skill" + kindName, cell, {0, 0}, {0, 0}, {0, 0}, {0, 0});
      auto* skillRect = skill->GetComponent<RectTransform>();
      skillRect->anchorMax = {1, 0.26f};
      Label(skill, KindSkill(k), 24, Color(1, 1, 1, 0.85f), TextAnchor::MiddleCenter)->outline = true;
      GameObject* mark = UiRect("Picked", b.go, {0.5f, 0}, {0.5f, 0}, {0, 8}, {200, 8});
      picker->marks[k] = Fill(mark, kAccent, 4);
      picker->marks[k]->raycastTarget = false;
      Ref<KindPicker> pickRef = picker;
      b.button->onClick.AddListener([pickRef, k] {
        if (pickRef) pickRef->Pick(k);
      });
      b.button->onClick.AddListener([click] { AudioManager::PlaySound(click); });
    }
    ButtonParts back = MakeButton("RoleBack", roleScreen, "返回", {0, 1}, {230, 0}, {300, 100}, 44,
                                  Color(0.35f, 0.37f, 0.45f), Color(0.48f, 0.5f, 0.6f));
    roleColumn->rows.push_back({back.go, 100, 0, 9});
    auto* toMain = back.go->AddComponent<ButtonShowCanvas>();
    toMain->showCanvas = mainScreen;
    toMain->hideCanvas = roleScreen;
    Ref<ButtonShowCanvas> toMainRef = toMain;
    back.button->onClick.AddListener([toMainRef] {
      if (toMainRef) toMainRef->OnShowHideCanvas();
    });
    auto* toRoles = choose.go->AddComponent<ButtonShowCanvas>();
    toRoles->showCanvas = roleScreen;
    toRoles->hideCanvas = mainScreen;
    Ref<ButtonShowCanvas> toRolesRef = toRoles;
    choose.button->onClick.AddListener([toRolesRef] {
      if (toRolesRef) toRolesRef->OnShowHideCanvas();
    });
    roleScreen->SetActive(false);

    // The settings panel slides down from above the top edge of the safe area.
    const Vector2 panelSize(760, 590);
    GameObject* panel = UiRect("SettingsPanel", safe, {0.5f, 1}, {0.5f, 1}, {0, 2 * panelSize.y}, panelSize);
    Fill(panel, Color(0.1f, 0.12f, 0.2f, 0.94f), 24);
    GameObject* panelTitle = UiRect("SettingsTitle", panel, {0.5f, 1}, {0.5f, 1}, {0, -20}, {700, 80});
    Label(panelTitle, "设置", 56, kAccent, TextAnchor::MiddleCenter, true);
    struct Row {
      const char* name;
      const char* label;
      const char* parameter;
      float y;
    };
    for (const Row& row : {Row{"SliderSFX", "音效", "SFX", -145}, Row{"SliderBGM", "音乐", "BGM", -230}}) {
      GameObject* label = UiRect(std::string(row.name) + "Label", panel, {0, 1}, {0, 0.5f}, {50, row.y}, {150, 60});
      Label(label, row.label, 40, kPaper, TextAnchor::MiddleLeft, true);
      // Decibels, as the mixer takes them (with the player's stored values put back); the bottom
      // of the range is as good as silent.
      Slider* slider = MakeSlider(row.name, panel, {0, 1}, {440, row.y}, {460, 30}, -40, 0,
                                  AudioManager::Volume(row.parameter));
      // Bound here as well as by the audio manager, which connects only the lobby it started in.
      const std::string parameter = row.parameter;
      slider->onValueChanged.AddListener([parameter](float v) {
        if (parameter == "SFX") AudioManager::SetSFXVolume(v);
        else AudioManager::SetBGMVolume(v);
      });
    }
    // Tap to strike: one tap of 出拳 keeps punching until the next.
    GameObject* tapLabel = UiRect("TapToStrikeName", panel, {0, 1}, {0, 0.5f}, {50, -320}, {300, 60});
    Label(tapLabel, "轻点出拳", 40, kPaper, TextAnchor::MiddleLeft, true);
    ButtonParts tap = MakeButton("TapToStrike", panel, "关", {0, 1}, {600, -320}, {200, 90}, 36,
                                 Color(0.35f, 0.37f, 0.45f), Color(0.48f, 0.5f, 0.6f));
    tap.go->GetComponent<ButtonBackground>()->SetEnabled(false);
    auto* tapToggle = tap.go->AddComponent<ButtonToggleSetting>();
    tapToggle->key = "TapToStrike";
    tapToggle->face = {tap.image, Sprite::Solid("TapOn", Color(0.2f, 0.6f, 0.42f)), tap.image->sprite, tap.label, "开", "关"};
    Ref<ButtonToggleSetting> tapRef = tapToggle;
    tap.button->onClick.AddListener([tapRef] {
      if (tapRef) tapRef->OnToggle();
    });
    // Picture quality for weak phones: 高 / 中 / 低.
    GameObject* qualityLabel = UiRect("QualityName", panel, {0, 1}, {0, 0.5f}, {50, -410}, {300, 60});
    Label(qualityLabel, "画质", 40, kPaper, TextAnchor::MiddleLeft, true);
    ButtonParts quality = MakeButton("Quality", panel, "高", {0, 1}, {600, -410}, {200, 90}, 36,
                                     Color(0.35f, 0.37f, 0.45f), Color(0.48f, 0.5f, 0.6f));
    auto* qualityStep = quality.go->AddComponent<ButtonQualitySetting>();
    qualityStep->label = quality.label;
    Ref<ButtonQualitySetting> qualityRef = qualityStep;
    quality.button->onClick.AddListener([qualityRef] {
      if (qualityRef) qualityRef->OnStep();
    });

    auto* menu = canvas->AddComponent<MenuManager>();
    menu->gameUI = panel;
    Ref<MenuManager> menuRef = menu;
    settings.button->onClick.AddListener([menuRef] {
      if (menuRef) menuRef->OnIfMenu();
    });
    ButtonParts close = MakeButton("SettingsClose", panel, "关闭", {0.5f, 0}, {0, 65}, {240, 90}, 36);
    // The panel's opener goes back to its resting face when the panel closes.
    Ref<ButtonBackground> settingsFace = settings.go->GetComponent<ButtonBackground>();
    Ref<ButtonTextColor> settingsTint = settings.go->GetComponent<ButtonTextColor>();
    close.button->onClick.AddListener([menuRef, settingsFace, settingsTint] {
      if (menuRef) menuRef->HideMenu();
      if (settingsFace) settingsFace->Clear();
      if (settingsTint) settingsTint->Clear();
      AudioManager::StoreSettings();
    });
  });
}

}  // namespace Content

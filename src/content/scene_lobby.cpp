#include "content/scene_lobby.h"

#include <array>
#include <string>
#include <vector>

#include "content/lobby_local_play.h"
#include "content/lobby_online.h"
#include "content/lobby_replays.h"
#include "content/rig_templates.h"
#include "content/scene_kit.h"
#include "content/stage_catalogue.h"
#include "fighter/create_player_single.h"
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
#include "platform/engine.h"
#include "platform/download.h"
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

const char* KindTitle(int kind) { return RoleTypeTitle(kind); }

constexpr Vector3 kPodium{0, 0.25f, -1.5f};
// The main screen's column of buttons (canvas units): its width and the gap between two
// buttons of a row.
constexpr float kColumnWidth = 560;
constexpr float kRowGap = 16;

// A button in a row of two: the left or right half with a gap between, or the whole row alone.
void HalfOfRow(GameObject* button, bool left, bool alone) {
  auto* rt = button->GetComponent<RectTransform>();
  rt->anchorMin = {alone || left ? 0.0f : 0.5f, 0};
  rt->anchorMax = {alone || !left ? 1.0f : 0.5f, 1};
  rt->sizeDelta = {alone ? 0.0f : -kRowGap, 0};
  rt->anchoredPosition = {alone ? 0.0f : (left ? -kRowGap / 2 : kRowGap / 2), 0};
}

// The fighter choice: the picked kind's rig steps onto the podium (into the selection volume),
// the one it replaces goes back among the others. The podium turns it slowly for show.
class KindPicker : public Component {
 public:
  std::array<Ref<RoleGame>, kRoleTypeCount> rigs;
  std::array<Ref<UiImage>, kRoleTypeCount> marks;
  // -1 means that nothing is picked yet; Pick and Update test for it before they index the rigs.
  int picked = -1;

  // A stored kind out of range shows the first kind, as the stages then play it.
  void Start() override { Pick(CreatePlayerSingle::StoredRoleType()); }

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
    // At 25 degrees a second a full turn takes 14.4 seconds, whatever the frame rate.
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
    GameObject* title = UiRect("Title", mainScreen, {0, 1}, {0, 1}, {80, 0}, {700, 150});
    Text* titleText = Label(title, "RAGBRAWL", 120, kAccent, TextAnchor::MiddleLeft, true);
    titleText->outline = true;
    titleText->outlineWidth = 5;
    title->AddComponent<SwitchAnimation>();
    mainColumn->rows.push_back({title, 150, 0});
    GameObject* subtitle = UiRect("Subtitle", mainScreen, {0, 1}, {0, 1}, {90, 0}, {700, 60});
    Label(subtitle, "布娃娃大乱斗", 48, kPaper, TextAnchor::MiddleLeft, true)->outline = true;
    mainColumn->rows.push_back({subtitle, 60, 40});

    // One button per stage in the catalogue, then the random one (an empty scene name: the
    // button draws the stage), two to a row so that the column keeps room for more entries; a
    // lone last one takes the whole row.
    struct StageButton {
      const char* name;
      const char* label;
      const char* scene;
    };
    std::vector<StageButton> stages;
    for (const StageRow& row : Stages()) stages.push_back({row.lobbyButton, row.title, row.scene});
    stages.push_back({"RandomStage", "随机挑战", ""});
    std::vector<Ref<Button>> screenButtons;  // each closes the settings panel too
    GameObject* stageRow = nullptr;
    for (size_t i = 0; i < stages.size(); ++i) {
      const StageButton& st = stages[i];
      const bool left = i % 2 == 0;
      const bool alone = left && i + 1 == stages.size();
      if (left) {
        stageRow = UiRect("StageRow" + std::to_string(i / 2), mainScreen, {0, 1}, {0, 0.5f}, {80, 0},
                          {kColumnWidth, 100});
        mainColumn->rows.push_back({stageRow, 100, 25, 9});
      }
      ButtonParts b = MakeButton(st.name, stageRow, st.label, {0, 0}, {0, 0}, {kColumnWidth / 2, 100}, alone ? 44 : 38);
      HalfOfRow(b.go, left, alone);
      screenButtons.push_back(b.button);
      auto* scenes = b.go->AddComponent<ButtonScenes>();
      scenes->audioClip = click;
      Ref<ButtonScenes> ref = scenes;
      const std::string target = st.scene;
      b.button->onClick.AddListener([ref, target] {
        if (ref) ref->OnButtonScene(target);
      });
      if (!left) continue;
      // A pointer arrow next to the hovered stage, left of the column.
      GameObject* arrow = UiRect(std::string(st.name) + "Arrow", b.go, {0, 0.5f}, {1, 0.5f}, {-10, 0}, {60, 60});
      Label(arrow, "▶", 44, kAccent, TextAnchor::MiddleRight, true);
      GameObject* idle = UiRect(std::string(st.name) + "Dot", b.go, {0, 0.5f}, {1, 0.5f}, {-10, 0}, {60, 60});
      Label(idle, "·", 44, Color(1, 1, 1, 0.6f), TextAnchor::MiddleRight, true);
      arrow->SetActive(false);
      auto* swap = b.go->AddComponent<ButtonStartObject>();
      swap->startObject = idle;
      swap->cutObject = arrow;
    }

    // The fighter choice, and beside it online play (a room of one's own, or a friend's by its code).
    GameObject* chooseRow = UiRect("ChooseRow", mainScreen, {0, 1}, {0, 0.5f}, {80, 0}, {kColumnWidth, 100});
    mainColumn->rows.push_back({chooseRow, 100, 25, 9});
    ButtonParts choose = MakeButton("ChooseRole", chooseRow, "选择角色", {0, 0}, {0, 0}, {kColumnWidth / 2, 100}, 38,
                                    Color(0.2f, 0.6f, 0.42f), Color(0.28f, 0.74f, 0.52f));
    HalfOfRow(choose.go, true, false);
    screenButtons.push_back(choose.button);
    ButtonParts online = MakeButton("Online", chooseRow, "联机对战", {0, 0}, {0, 0}, {kColumnWidth / 2, 100}, 38,
                                    Color(0.75f, 0.42f, 0.16f), Color(0.9f, 0.55f, 0.22f));
    HalfOfRow(online.go, false, false);
    screenButtons.push_back(online.button);
    // Friends on one screen (their own gathering screen), and beside it on the desktop the stored
    // replays (the page offers each match as a download instead).
    GameObject* localRow = UiRect("LocalRow", mainScreen, {0, 1}, {0, 0.5f}, {80, 0}, {kColumnWidth, 100});
    mainColumn->rows.push_back({localRow, 100, 25, 9});
    const bool replayList = !Download::Available();
    auto half = [&](const char* name, const char* label, bool left, bool alone, Color face, Color hover) {
      ButtonParts b = MakeButton(name, localRow, label, {0, 0}, {0, 0}, {kColumnWidth / 2, 100}, alone ? 40 : 38, face, hover);
      HalfOfRow(b.go, left, alone);
      screenButtons.push_back(b.button);
      return b.go;
    };
    GameObject* local = half("LocalPlay", "同屏对战", true, !replayList, Color(0.3f, 0.45f, 0.8f), Color(0.4f, 0.56f, 0.92f));
    GameObject* replaysButton = replayList ? half("Replays", "回放", false, false, Color(0.35f, 0.37f, 0.45f),
                                                  Color(0.48f, 0.5f, 0.6f))
                                           : nullptr;

    // Top right: the mute toggle on every screen, the settings beside it on the main screen, and
    // quitting (where the game may quit: a browser tab is closed by the browser) apart from both.
    // Each at least 9 mm either way.
    auto* corner = safe->AddComponent<TouchStrip>();
    ButtonParts mute = MakeButton("Mute", safe, "声音开", {1, 1}, {0, 0}, {200, 100}, 34,
                                  Color(0.2f, 0.6f, 0.42f), Color(0.2f, 0.6f, 0.42f));
    corner->items.push_back({mute.go, {200, 100}, 24});
    ButtonParts settings = MakeButton("Settings", mainScreen, "设置", {1, 1}, {0, 0}, {170, 100}, 38,
                                      Color(0.35f, 0.37f, 0.45f), Color(0.48f, 0.5f, 0.6f));
    corner->items.push_back({settings.go, {170, 100}, 90});
    if (Application::canQuit()) {
      ButtonParts quit = MakeButton("Quit", mainScreen, "退出", {1, 1}, {0, 0}, {170, 100}, 38,
                                    Color(0.55f, 0.24f, 0.24f), Color(0.72f, 0.3f, 0.3f));
      corner->items.push_back({quit.go, {170, 100}, 0});
      auto* quitter = quit.go->AddComponent<ButtonScenes>();
      Ref<ButtonScenes> quitRef = quitter;
      quit.button->onClick.AddListener([quitRef] {
        if (quitRef) quitRef->ReturnGame();
      });
    }

    // The mute toggle's face and label say whether sound is on, after every load.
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
    // The header row: 返回 on its left, the title beside it.
    GameObject* header = UiRect("RoleHeader", roleScreen, {0, 1}, {0, 0.5f}, {80, 0}, {1000, 120});
    roleColumn->rows.push_back({header, 120, 30, 9});
    ButtonParts back = MakeButton("RoleBack", header, "返回", {0, 0}, {0, 0}, {220, 100}, 44,
                                  Color(0.35f, 0.37f, 0.45f), Color(0.48f, 0.5f, 0.6f));
    roleScreen->AddComponent<PadBack>()->back = back.button;
    auto* backRect = back.go->GetComponent<RectTransform>();
    backRect->anchorMin = {0, 0};
    backRect->anchorMax = {0, 1};
    backRect->pivot = {0, 0.5f};
    backRect->sizeDelta = {220, 0};
    screenButtons.push_back(back.button);
    GameObject* roleTitle = UiRect("RoleTitle", header, {0, 0}, {0, 0.5f}, {250, 0}, {750, 0});
    auto* roleTitleRect = roleTitle->GetComponent<RectTransform>();
    roleTitleRect->anchorMax.y = 1;
    Label(roleTitle, "选择你的角色", 84, kAccent, TextAnchor::MiddleLeft, true)->outline = true;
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
    BuildLocalPlayScreen(s, safe, mainScreen, local);
    BuildRoomEntryScreen(s, safe, mainScreen, online.go);
    if (replaysButton) BuildReplayScreen(safe, mainScreen, replaysButton);

    // The settings panel slides down from above the top edge of the safe area; its rows are
    // thumb-sized and it is as tall as they need.
    GameObject* panel = UiRect("SettingsPanel", safe, {0.5f, 1}, {0.5f, 1}, {-40, 1000}, {680, 500});
    Fill(panel, Color(0.1f, 0.12f, 0.2f, 0.94f), 24);
    auto* panelColumn = panel->AddComponent<MenuColumn>();
    panelColumn->top = 16;
    panelColumn->bottom = 24;
    panelColumn->fitHeight = true;
    panel->AddComponent<StartHiddenAbove>();
    // A row across the panel: the name on its left, the control on its right.
    auto panelRow = [&](const std::string& name, float height, float gapAfter, float minMm) {
      GameObject* row = UiRect(name, panel, {0, 1}, {0.5f, 0.5f}, {0, 0}, {-80, height});
      auto* rt = row->GetComponent<RectTransform>();
      rt->anchorMin.x = 0;
      rt->anchorMax.x = 1;
      panelColumn->rows.push_back({row, height, gapAfter, minMm});
      return row;
    };
    auto rowPart = [](const std::string& name, GameObject* row, float fromX, float toX) {
      GameObject* part = UiRect(name, row, {0, 0}, {0, 0.5f}, {0, 0}, {0, 0});
      auto* rt = part->GetComponent<RectTransform>();
      rt->anchorMin = {fromX, 0};
      rt->anchorMax = {toX, 1};
      return part;
    };
    GameObject* panelTitle = panelRow("SettingsTitle", 80, 10, 0);
    Label(panelTitle, "设置", 56, kAccent, TextAnchor::MiddleCenter, true);
    struct Row {
      const char* name;
      const char* label;
      const char* parameter;
    };
    for (const Row& row : {Row{"SliderSFX", "音效", "SFX"}, Row{"SliderBGM", "音乐", "BGM"}}) {
      GameObject* line = panelRow(std::string(row.name) + "Row", 100, 10, 9);
      Label(rowPart(std::string(row.name) + "Label", line, 0, 0.28f), row.label, 40, kPaper, TextAnchor::MiddleLeft, true);
      // Decibels, as the mixer takes them (with the player's stored values put back); the bottom
      // of the range is as good as silent. The whole row's height takes the touch.
      Slider* slider = MakeSlider(row.name, line, {0.62f, 0.5f}, {0, 0}, {400, 30}, -40, 0,
                                  AudioManager::Volume(row.parameter), kAccent, 100);
      auto* sliderRect = slider->GetComponent<RectTransform>();
      sliderRect->anchorMin.y = 0;
      sliderRect->anchorMax.y = 1;
      sliderRect->sizeDelta.y = 0;
      // Bound here as well as by the audio manager, which connects only the lobby it started in.
      const std::string parameter = row.parameter;
      slider->onValueChanged.AddListener([parameter](float v) {
        if (parameter == "SFX") AudioManager::SetSFXVolume(v);
        else AudioManager::SetBGMVolume(v);
      });
    }
    // Tap to strike (one tap of 出拳 keeps punching until the next) and, beside it, the picture
    // quality for weak phones (高 / 中 / 低): two switches in one row.
    GameObject* tapRow = panelRow("TapToStrikeRow", 100, 14, 9);
    auto inRow = [](GameObject* button, float fromX, float toX) {
      auto* rt = button->GetComponent<RectTransform>();
      rt->anchorMin = {fromX, 0};
      rt->anchorMax = {toX, 1};
      rt->sizeDelta = Vector2(0);
      rt->anchoredPosition = Vector2(0);
    };
    Label(rowPart("TapToStrikeName", tapRow, 0, 0.26f), "轻点出拳", 36, kPaper, TextAnchor::MiddleLeft, true);
    ButtonParts tap = MakeButton("TapToStrike", tapRow, "关", {0, 0.5f}, {0, 0}, {150, 100}, 36,
                                 Color(0.35f, 0.37f, 0.45f), Color(0.48f, 0.5f, 0.6f));
    inRow(tap.go, 0.26f, 0.54f);
    tap.go->GetComponent<ButtonBackground>()->SetEnabled(false);
    auto* tapToggle = tap.go->AddComponent<ButtonToggleSetting>();
    tapToggle->key = "TapToStrike";
    tapToggle->face = {tap.image, Sprite::Solid("TapOn", Color(0.2f, 0.6f, 0.42f)), tap.image->sprite, tap.label, "开", "关"};
    Ref<ButtonToggleSetting> tapRef = tapToggle;
    tap.button->onClick.AddListener([tapRef] {
      if (tapRef) tapRef->OnToggle();
    });
    Label(rowPart("QualityName", tapRow, 0.57f, 0.7f), "画质", 36, kPaper, TextAnchor::MiddleLeft, true);
    ButtonParts quality = MakeButton("Quality", tapRow, "高", {0, 0.5f}, {0, 0}, {150, 100}, 36,
                                     Color(0.35f, 0.37f, 0.45f), Color(0.48f, 0.5f, 0.6f));
    inRow(quality.go, 0.7f, 1.0f);
    auto* qualityStep = quality.go->AddComponent<ButtonQualitySetting>();
    qualityStep->label = quality.label;
    Ref<ButtonQualitySetting> qualityRef = qualityStep;
    quality.button->onClick.AddListener([qualityRef] {
      if (qualityRef) qualityRef->OnStep();
    });
    GameObject* closeRow = panelRow("SettingsCloseRow", 100, 0, 9);
    ButtonParts close = MakeButton("SettingsClose", closeRow, "关闭", {0.5f, 0.5f}, {0, 0}, {260, 100}, 36);
    auto* closeRect = close.go->GetComponent<RectTransform>();
    closeRect->anchorMin.y = 0;
    closeRect->anchorMax.y = 1;
    closeRect->sizeDelta.y = 0;

    auto* menu = canvas->AddComponent<MenuManager>();
    menu->gameUI = panel;
    Ref<MenuManager> menuRef = menu;
    settings.button->onClick.AddListener([menuRef] {
      if (menuRef) menuRef->OnIfMenu();
    });
    // Closing stores the volumes and puts the opener back to its resting face. One screen or
    // panel at a time: a button that changes the screen closes the panel as well.
    Ref<ButtonBackground> settingsFace = settings.go->GetComponent<ButtonBackground>();
    Ref<ButtonTextColor> settingsTint = settings.go->GetComponent<ButtonTextColor>();
    auto closePanel = [menuRef, settingsFace, settingsTint] {
      if (!menuRef || !menuRef->IfShow) return;
      menuRef->HideMenu();
      if (settingsFace) settingsFace->Clear();
      if (settingsTint) settingsTint->Clear();
      AudioManager::StoreSettings();
    };
    close.button->onClick.AddListener(closePanel);
    for (const Ref<Button>& b : screenButtons)
      if (b) b->onClick.AddListener(closePanel);
  });
}

}  // namespace Content

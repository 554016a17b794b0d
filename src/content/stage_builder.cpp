#include "content/stage_builder.h"

#include <cmath>
#include <string>
#include <vector>

#include "ai/ai_manager.h"
#include "combat/attack_control_single.h"
#include "combat/button_attack_single.h"
#include "combat/down_manager.h"
#include "combat/jumping_control_single.h"
#include "combat/skills_control_single.h"
#include "combat/volume_control_single.h"
#include "content/camera_rig.h"
#include "content/fighter_roots.h"
#include "content/look.h"
#include "content/scene_kit.h"
#include "fighter/balance_manager.h"
#include "fighter/character_controller.h"
#include "fighter/my_joystick_pack.h"
#include "combat/tap_latch.h"
#include "frontend/impact_fx.h"
#include "frontend/key_controls.h"
#include "frontend/pad_controls.h"
#include "frontend/stage_hud.h"
#include "match/crown_fade.h"
#include "match/ride_with_camera.h"
#include "match/stage_results.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/pitched_clip.h"
#include "platform/resources.h"
#include "frontend/outline_follows_fade.h"
#include "frontend/show_briefly.h"
#include "frontend/show_with_button.h"
#include "frontend/stick_pad.h"
#include "frontend/text_timer.h"
#include "frontend/screen_layout.h"
#include "match/camera_follow_player.h"
#include "match/checkpoint.h"
#include "match/crown_watch.h"
#include "fighter/seats.h"
#include "fighter/fighter_command_control.h"
#include "fighter/create_player_single.h"
#include "platform/stored_settings.h"
#include "platform/time.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "match/follow_object.h"
#include "match/replay_requests.h"
#include "platform/download.h"
#include "match/level_content.h"
#include "match/level_manager_single.h"
#include "match/ltem_object.h"
#include "match/name_tag_follow.h"
#include "match/name_tag_layout.h"
#include "match/player_range_activity.h"
#include "match/prop_renewal.h"
#include "platform/engine.h"
#include "platform/input/joystick.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/primitive_object.h"
#include "platform/render/text_mesh.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_image.h"

namespace Content {

using namespace Kit;

// The function inside is a recipe that runs when a crate is made, not when the Prefab is returned.
// That is why it can call CratePrefab() again: the inner call hands back another unrun recipe, so
// each crate carries the means to make the next one without endless recursion.
Prefab CratePrefab() {
  return Prefab{"Crate", [](GameObject* root) {
                  root->tag = "Prop";
                  AddPrimitive(root, PrimitiveType::Cube, Paint("Crate", Color(0.78f, 0.52f, 0.3f), 0.15f));
                  root->transform()->SetLocalScale(Vector3(0.9f));
                  root->AddComponent<BoxCollider>();
                  root->AddComponent<Rigidbody>()->mass = 6;
                  auto* item = root->AddComponent<LtemObject>();
                  item->key = "Crate";
                  item->GamePrefab = CratePrefab();
                }};
}

void Sea(Scene& s) {
  auto water = Paint("Sea", Color(0.18f, 0.46f, 0.66f), 0.7f);
  Block(s, "Sea", PrimitiveType::Plane, {0, kSeaLevel, 0}, {40, 1, 40}, water);
}

namespace {

// Each human seat's colour: its name tag, its spawn ring. The single player keeps the accent.
Color SeatColour(size_t seat) {
  static const Color colours[] = {kAccent, Color(0.3f, 0.75f, 1.0f), Color(0.55f, 0.9f, 0.35f), Color(0.95f, 0.45f, 0.8f)};
  return colours[seat % 4];
}

// "玩家" for the single player, "玩家1" … "玩家4" for seats on a shared screen, "电脑N" for the AI.
std::string FighterTitle(size_t i, size_t humans) {
  if (i >= humans) return "电脑" + std::to_string(i);
  return humans == 1 ? "玩家" : "玩家" + std::to_string(i + 1);
}

// The stored choice of the single player's road: one seat, its kind and its strike setting.
MatchSetup StoredMatchSetup(const std::string& stage) {
  MatchSetup setup;
  setup.stage = stage;
  setup.seats.push_back({CreatePlayerSingle::StoredRoleType(), TapLatch::SettingOn()});
  return setup;
}

// A generator seed of its own for each match, from the run's seed and the tick it starts at; a
// match that opens the run plays the run's seed as it always has.
unsigned long long MatchSeed(unsigned long long runSeed, long long startTick) {
  if (startTick == 0) return runSeed;
  unsigned long long z = runSeed + static_cast<unsigned long long>(startTick) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return (z ^ (z >> 31)) | 1;
}

// The set-up of the match this stage build belongs to. A second level goes on with the running
// match; otherwise a new match starts: the lobby's set-up (or a replay's), else the stored one,
// its own seed, its ticks from 0.
MatchSetup BeginMatch(const std::string& stage) {
  Seats::Clear();
  const MatchSetup& running = MatchSetup::Current();
  if (StoredSettings::GetInt("LevelInt") == 2 && running.stage == stage && !MatchSetup::HasPending())
    return running;
  MatchSetup setup = StoredMatchSetup(stage);
  if (MatchSetup::HasPending()) {
    MatchSetup pending = MatchSetup::TakePending();
    if (pending.stage.empty() || pending.stage == stage) setup = std::move(pending);
    else Debug::Log("Match set-up for \"" + pending.stage + "\" ignored by stage \"" + stage + "\"");
  }
  setup.stage = stage;
  if (setup.seats.empty()) setup.seats = StoredMatchSetup(stage).seats;
  if (setup.seats.size() > MatchSetup::kMaxSeats) setup.seats.resize(MatchSetup::kMaxSeats);
  if (setup.seed == 0) setup.seed = MatchSeed(Random::seed(), Engine::ticks());
  Random::InitState(setup.seed);
  MatchSetup::SetCurrent(setup);
  Seats::StartMatch();
  MatchSetup::NotifyStart(setup);
  return setup;
}

// A human seat's fighter: its kind, its strike setting, its place among the seats. The camera
// follows the first seat.
void SeatFighter(GameObject* root, const SeatSetup& seat, bool first) {
  if (auto* assembly = root->GetComponent<CreatePlayerSingle>()) {
    assembly->seatKind = seat.kind;
    assembly->followed = first;
  }
  if (auto* latch = root->GetComponent<TapLatch>()) latch->tapToStrike = seat.tapToStrike;
  Seats::Add(root->GetComponent<FighterCommandControl>());
}

// One trigger box, sized by the arena, serves three components: two PlayerRangeActivity watchers,
// each with its own tag, and a PropRenewal. Being a trigger, it reports bodies crossing its edge
// without blocking them.
GameObject* PlayArea(Scene& s, const Arena& a) {
  GameObject* area = s.CreateGameObject("PlayArea");
  area->transform()->SetPosition(a.areaCentre);
  auto* box = area->AddComponent<BoxCollider>();
  box->size = a.areaSize;
  box->isTrigger = true;
  // A standing fighter's body is "PlayerBody"; a knocked-down or dead one's is "Die". Both must
  // end dead when they leave, so the volume watches both.
  GameObject* templates = s.CreateGameObject("ItemTemplates");
  // This component is a data holder that the standing watcher refers to. Its key matches the key
  // set on live crates in CratePrefab, so change both together.
  auto* crate = templates->AddComponent<LtemObject>();
  crate->key = "Crate";
  crate->GamePrefab = CratePrefab();
  // Deactivated after its fields are filled in. The object must stay in the scene, because
  // standing->ltemObjects points at its component.
  templates->SetActive(false);
  auto* standing = area->AddComponent<PlayerRangeActivity>();
  standing->playerTag = "PlayerBody";
  // The prop tag and crate template go to this watcher alone. The "Die" watcher below has neither.
  standing->tagList = std::vector<std::string>{"Prop"};
  standing->ltemObjects = std::vector<Ref<LtemObject>>{crate};
  area->AddComponent<PlayerRangeActivity>()->playerTag = "Die";
  area->AddComponent<PropRenewal>()->spawn = a.crownHome;
  return area;
}

struct StageUi {
  Text* countdown = nullptr;
  Text* status = nullptr;
  GameObject* crownTimer = nullptr;
  StageHud* hud = nullptr;
  StageResults* results = nullptr;
};

Text* Outlined(Text* t, float width = 3, Color colour = Color(0, 0, 0, 0.6f)) {
  t->outline = true;
  t->outlineWidth = width;
  t->outlineColor = colour;
  return t;
}

// The banner, and the result card with its two buttons.
void BuildResults(GameObject* canvas, StageUi& ui, const StageRow& stage) {
  GameObject* banner = UiRect("Banner", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 260}, {900, 200});
  Text* bannerText = Outlined(Label(banner, "", 150, Color(1, 0.86f, 0.25f), TextAnchor::MiddleCenter, true), 7,
                              Color(0.35f, 0.12f, 0, 0.85f));
  GameObject* card = UiRect("ResultCard", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {860, 600});
  Fill(card, Color(0.1f, 0.11f, 0.16f, 0.9f), 36);
  GameObject* title = UiRect("ResultTitle", card, {0.5f, 1}, {0.5f, 1}, {0, -30}, {800, 90});
  Text* titleText = Outlined(Label(title, "", 64, kAccent, TextAnchor::MiddleCenter, true));
  // The table ends 30 above the buttons' tops (90 + 120 / 2 from the card's foot).
  GameObject* rows = UiRect("ResultRows", card, {0.5f, 1}, {0.5f, 1}, {0, -125}, {720, 295});
  ButtonParts again = MakeButton("PlayAgain", card, "再来一局", {0.5f, 0}, {-200, 90}, {340, 120}, 44, kAccent,
                                 Color(1, 0.75f, 0.35f));
  ButtonParts lobby = MakeButton("BackToLobby", card, "返回大厅", {0.5f, 0}, {200, 90}, {340, 120}, 44);
  auto* results = canvas->AddComponent<StageResults>();
  results->banner = banner;
  results->bannerText = bannerText;
  results->card = card;
  results->cardTitle = titleText;
  results->cardTable = rows;
  results->stageScene = stage.scene;
  Ref<StageResults> self = results;
  again.button->onClick.AddListener([self] {
    if (self) self->PlayAgain();
  });
  lobby.button->onClick.AddListener([self] {
    if (self) self->BackToLobby();
  });
  // In the browser the stored replays cannot be reached: the card offers the match as a file.
  if (Download::Available()) {
    ButtonParts keep = MakeButton("SaveReplay", card, "保存回放", {1, 1}, {-130, -75}, {220, 100}, 32,
                                  Color(0.35f, 0.37f, 0.45f), Color(0.48f, 0.5f, 0.6f));
    keep.button->onClick.AddListener([] {
      std::string name, bytes;
      if (!ReplayRequests::Current(name, bytes) || !Download::Offer(name, bytes))
        Debug::Log("保存回放: no match to save");
    });
  }
  ui.results = results;
}

// The devices of the seats on a shared screen, each feeding its own seat.
void AddSeatDevices(GameObject* canvas, const MatchSetup& setup) {
  for (size_t i = 0; i < setup.seats.size(); ++i) {
    const std::string& device = setup.seats[i].device;
    const int seat = static_cast<int>(i);
    if (device == "keys-left" || device == "keys-right") {
      auto* keys = canvas->AddComponent<KeyControls>();
      keys->seat = seat;
      keys->ownStick = true;
      if (device == "keys-left") {
        keys->strikeKey = KeyCode::F;
        keys->jumpKey = KeyCode::G;
        keys->skillKey = KeyCode::H;
      } else {
        keys->strikeKey = KeyCode::Comma;
        keys->jumpKey = KeyCode::Period;
        keys->skillKey = KeyCode::Slash;
        keys->upKey = KeyCode::UpArrow;
        keys->downKey = KeyCode::DownArrow;
        keys->leftKey = KeyCode::LeftArrow;
        keys->rightKey = KeyCode::RightArrow;
      }
    } else if (device.size() == 4 && device.compare(0, 3, "pad") == 0 && device[3] >= '0' && device[3] <= '3') {
      auto* pad = canvas->AddComponent<PadControls>();
      pad->seat = seat;
      pad->pad = device[3] - '0';
    }
  }
}

StageUi BuildStageUi(Scene& s, GameObject* player, const std::vector<GameObject*>& roots, const StageRow& stage,
                     const MatchSetup& setup) {
  StageUi ui;
  GameObject* canvas = UiCanvas(s, "StageCanvas");
  auto* hud = canvas->AddComponent<StageHud>();
  hud->canvas = canvas->GetComponent<Canvas>();
  hud->player = player;
  for (GameObject* r : roots) hud->fighters.emplace_back(r);
  ui.hud = hud;

  GameObject* hint = UiRect("Countdown", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 260}, {900, 200});
  ui.countdown = Label(hint, "", 170, Color(1, 0.92f, 0.3f, 0.9f), TextAnchor::MiddleCenter, true);
  ui.countdown->outline = true;
  ui.countdown->outlineWidth = 6;
  ui.countdown->outlineColor = Color(0.4f, 0.16f, 0, 0.8f);
  hint->AddComponent<OutlineFollowsFade>()->text = ui.countdown;
  hud->countdown = hint;

  // The two things a new player must know, shown during the first countdown.
  const bool tap = TapLatch::SettingOn();
  GameObject* strike = UiRect("StrikeHint", canvas, {0.5f, 0}, {0.5f, 0.5f}, {0, 300}, {900, 72});
  Outlined(Label(strike, tap ? "轻点「出拳」挥拳，打中对手就能击倒他" : "按住「出拳」挥拳，打中对手就能击倒他", 46,
                 Color(1, 0.95f, 0.75f), TextAnchor::MiddleCenter, true));
  GameObject* rule = UiRect("RuleHint", canvas, {0.5f, 0}, {0.5f, 0.5f}, {0, 220}, {900, 60});
  Outlined(Label(rule, "掉出场地的人直接出局", 36, kPaper, TextAnchor::MiddleCenter, true));
  hud->strikeHint = strike;
  hud->ruleHint = rule;

  GameObject* status = UiRect("Status", canvas, {0, 1}, {0, 1}, {40, -30}, {700, 56});
  ui.status = Label(status, "", 34, kPaper, TextAnchor::MiddleLeft, true);
  ui.status->outline = true;
  hud->status = status;
  GameObject* counter = UiRect("Counter", canvas, {0, 1}, {0, 1}, {40, -150}, {700, 48});
  hud->counterText = Outlined(Label(counter, "", 34, kAccent, TextAnchor::MiddleLeft, true));
  hud->counter = counter;

  GameObject* crownTimer = UiRect("CrownTimer", canvas, {1, 1}, {1, 1}, {-40, -30}, {360, 70});
  Text* crownText = Label(crownTimer, "", 44, kAccent, TextAnchor::MiddleRight, true);
  crownText->outline = true;
  auto* timer = crownTimer->AddComponent<TextTimer>();
  timer->text = crownText;
  timer->time = 3;
  crownTimer->SetActive(false);
  ui.crownTimer = crownTimer;
  hud->crownTimer = crownTimer;

  // The view switch, usable once the player's fighter is out.
  ButtonParts sw = MakeButton("Switch", canvas, "", {1, 1}, {-150, -150}, {240, 90}, 32);
  sw.button->SetEnabled(false);
  sw.image->SetEnabled(false);
  GameObject* swLabel = UiFill("SwitchText", sw.go);
  Label(swLabel, "切换视角", 32, kPaper, TextAnchor::MiddleCenter, true)->outline = true;
  swLabel->SetActive(false);
  auto* mirror = sw.go->AddComponent<ShowWithButton>();
  mirror->button = sw.button;
  mirror->label = swLabel;
  sw.button->onClick.AddListener([] {
    if (auto* follow = FindObjectOfType<CameraFollowPlayer>()) follow->OnChangingViews();
  });
  hud->switchButton = sw.go;

  // Pause, for touch screens: the menu Esc opens.
  // See-through, like the stick: a thumb wide, but not a patch over the view.
  ButtonParts pause = MakeButton("PauseButton", canvas, "", {1, 1}, {-70, -70}, {110, 110}, 32,
                                 Color(0.1f, 0.12f, 0.18f, 0.4f), Color(0.2f, 0.24f, 0.34f, 0.6f));
  for (float x : {-0.13f, 0.13f}) {
    GameObject* bar = UiFill("PauseBar", pause.go);
    auto* rt = bar->GetComponent<RectTransform>();
    rt->anchorMin = Vector2(0.5f + x - 0.055f, 0.32f);
    rt->anchorMax = Vector2(0.5f + x + 0.055f, 0.68f);
    Fill(bar, kPaper, 4)->raycastTarget = false;
  }
  pause.button->onClick.AddListener([] { Application::RequestPause(); });
  hud->pauseButton = pause.go;

  // Arrows at the screen's edge towards opponents out of view.
  for (size_t i = 1; i < roots.size(); ++i) {
    GameObject* arrow = UiRect("EdgeArrow", canvas, {0, 0}, {0.5f, 0.5f}, {0, 0}, {80, 80});
    Outlined(Label(arrow, "▶", 60, Color(1, 0.45f, 0.35f), TextAnchor::MiddleCenter, true));
    arrow->SetActive(false);
    hud->arrows.emplace_back(arrow);
  }

  BuildResults(canvas, ui, stage);
  hud->banner = ui.results->banner;
  hud->resultCard = ui.results->card;

  if (!player) return ui;
  // Seats on a shared screen play with their own devices; a scripted seat (a replay) with none.
  if (setup.seats.size() > 1 || setup.seats.front().device == "auto") {
    AddSeatDevices(canvas, setup);
    return ui;
  }
  // The stick, bottom left.
  GameObject* pad = UiRect("Joystick", canvas, {0, 0}, {0.5f, 0.5f}, {260, 260}, {300, 300});
  Fill(pad, Color(1, 1, 1, 0.18f), 150)->raycastTarget = false;
  GameObject* knob = UiRect("Knob", pad, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {130, 130});
  Fill(knob, Color(1, 1, 1, 0.55f), 65)->raycastTarget = false;
  auto* stick = pad->AddComponent<Joystick>();
  auto* stickPad = pad->AddComponent<StickPad>();
  stickPad->joystick = stick;
  stickPad->knob = knob->GetComponent<RectTransform>();
  if (auto* pack = player->GetComponent<MyJoystickPack>()) pack->joystick = stick;
  Seats::SetStick(0, stick);
  hud->joystick = pad;

  // Strike, jump and skill buttons, bottom right. The strike goes through the tap latch, which
  // the stored setting turns on.
  ButtonParts attack = MakeButton("AttackButton", canvas, "出拳", {1, 0}, {-220, 200}, {220, 220}, 52,
                                  Color(0.86f, 0.27f, 0.22f), Color(0.97f, 0.4f, 0.3f));
  attack.button->onClick.RemoveAllListeners();
  auto* press = attack.go->AddComponent<ButtonAttackSingle>();
  press->attackSingle = player->GetComponent<AttackControlSingle>();
  press->seat = 0;
  GameObject* fill = UiFill("AttackFill", attack.go);
  fill->transform()->SetSiblingIndex(0);
  UiImage* fillImage = Fill(fill, Color(1, 0.85f, 0.35f, 0.75f), 40);
  fillImage->raycastTarget = false;
  fillImage->SetEnabled(false);
  hud->attackFill = fillImage;
  GameObject* ring = UiFill("AttackRing", attack.go);
  UiImage* ringImage = Fill(ring, Color(1, 1, 1, 0.85f));
  ringImage->ringWidth = 12;
  ringImage->raycastTarget = false;
  ringImage->SetEnabled(false);
  hud->attackRing = ringImage;
  hud->attack = attack.go;
  hud->attackControl = press->attackSingle;

  ButtonParts jump = MakeButton("JumpButton", canvas, "跳跃", {1, 0}, {-470, 130}, {170, 170}, 40);
  jump.button->onClick.AddListener([] { Seats::PressJump(0); });
  hud->jump = jump.go;
  ButtonParts skill = MakeButton("SkillButton", canvas, "技能", {1, 0}, {-300, 420}, {170, 170}, 40,
                                 Color(0.5f, 0.3f, 0.78f), Color(0.64f, 0.45f, 0.92f));
  Ref<SkillsControlSingle> skills = player->GetComponent<SkillsControlSingle>();
  skill.button->onClick.AddListener([] { Seats::PressSkill(0); });
  GameObject* skillRingObject = UiFill("SkillRing", skill.go);
  UiImage* skillRing = Fill(skillRingObject, Color(1, 1, 1, 0.85f));
  skillRing->ringWidth = 10;
  skillRing->raycastTarget = false;
  skillRing->SetEnabled(false);
  hud->skillRing = skillRing;
  hud->skill = skill.go;
  hud->skillControl = skills;

  canvas->AddComponent<KeyControls>()->seat = 0;
  canvas->AddComponent<PadControls>()->seat = 0;
  GameObject* help = UiRect("Help", canvas, {0.5f, 0}, {0.5f, 0}, {0, 20}, {1200, 44});
  Label(help, "WASD 移动   J 出拳   空格 跳跃   K 技能", 28, Color(1, 1, 1, 0.75f))->outline = true;
  help->AddComponent<KeyboardOnly>();  // key hints only while the player uses keys
  hud->help = help;
  return ui;
}

}  // namespace

std::vector<GameObject*> Floodlights(Scene& s, Transform* sun) {
  auto glow = Paint("Floodlight", Color(1, 0.95f, 0.75f), 0.8f);
  glow->emissionColor = Color(1, 0.9f, 0.6f);
  std::vector<GameObject*> lamps;
  for (float x : {-1.f, 1.f}) {
    GameObject* lamp = Block(s, "Floodlight", PrimitiveType::Sphere, {x * 11, 7, 10}, Vector3(0.9f), glow, false, sun);
    lamp->SetActive(false);
    lamps.push_back(lamp);
  }
  return lamps;
}

TextMesh* Scoreboard(Scene& s, Vector3 at) {
  GameObject* timer = s.CreateGameObject("Timer");
  timer->transform()->SetPosition(at);
  auto* clock = timer->AddComponent<TextMesh>();
  clock->text = "00:70";
  clock->characterSize = 1.0f;  // a scoreboard over the far side, not a banner across the screen
  clock->color = Color(1, 0.95f, 0.8f);
  timer->AddComponent<RideWithCamera>();  // reads like the HUD, at the top of the view
  return clock;
}

void BuildStage(Scene& s, const StageRow& stage) {
  Sky(s, 0.45f);
  EventSystemObject(s);
  SaveObjectHolder(s);
  AudioManagerObject(s);
  MusicObject(s);
  const Arena arena = stage.buildArena(s);
  PlayArea(s, arena);
  s.CreateGameObject("Checkpoint")->AddComponent<Checkpoint>()->checkpointType = CheckpointType::Challenge;

  // The sun, and the floodlights that come on as the level opens.
  GameObject* light = s.CreateGameObject("Light");
  light->transform()->SetEulerAngles({52, 35, 0});
  light->AddComponent<Light>()->intensity = 1.1f;
  Floodlights(s, light->transform());

  // Fighters: the human seats' first, then AI fighters on the other spawn points.
  const MatchSetup setup = BeginMatch(s.name());
  const size_t humans = std::min(setup.seats.size(), arena.spawns.size());
  std::vector<GameObject*> roots;
  for (size_t i = 0; i < arena.spawns.size(); ++i) {
    const bool human = i < humans;
    GameObject* root = SpawnFighterRoot(s, human, arena.spawns[i]);
    root->name = human ? "Player" + std::to_string(i + 1) : "AI" + std::to_string(i);
    if (human) SeatFighter(root, setup.seats[i], i == 0);
    roots.push_back(root);
  }
  if (stage.placeProps && !roots.empty()) stage.placeProps(s, roots.front());
  s.CreateGameObject("BalanceManager")->AddComponent<BalanceManager>();
  s.CreateGameObject("DownManager")->AddComponent<DownManager>();
  s.CreateGameObject("AIManager")->AddComponent<AIManager>();
  s.CreateGameObject("CharacterController")->AddComponent<CharacterController>();

  // Name tags over the spawn points, shown as the fighters are introduced.
  // They then ride over their fighters' heads; the spawn marks go once the fight is on.
  GameObject* role = s.CreateGameObject("Role");
  for (size_t i = 0; i < arena.spawns.size(); ++i) {
    GameObject* tag = NewGameObject("NameTag", role->transform());
    tag->transform()->SetPosition(arena.spawns[i] + Vector3(0, 2.1f, 0));
    auto* t = tag->AddComponent<TextMesh>();
    t->text = FighterTitle(i, humans);
    t->characterSize = i < humans ? 0.36f : 0.3f;
    t->color = i < humans ? SeatColour(i) : kPaper;
    auto* follow = tag->AddComponent<NameTagFollow>();
    follow->fighter = roots[i];
    follow->nameHeight = i < humans ? 0.034f : 0.028f;  // on screen, whatever the zoom
    GameObject* pips = NewGameObject("HealthPips", tag->transform());
    auto* pipText = pips->AddComponent<TextMesh>();
    pipText->characterSize = 0.22f;
    follow->pips = pipText;
    GameObject* dizzy = NewGameObject("DizzyMark", tag->transform());
    auto* dizzyText = dizzy->AddComponent<TextMesh>();
    dizzyText->text = "★ ★ ★";
    dizzyText->characterSize = 0.26f;
    follow->dizzy = dizzyText;
    tag->SetActive(false);
    GameObject* mark = Block(s, "SpawnRing", PrimitiveType::Cylinder, arena.spawns[i] + Vector3(0, -0.03f, 0),
                             {1.4f, 0.01f, 1.4f}, Paint("Ring", i < humans ? SeatColour(i) : Color(0.85f, 0.88f, 0.95f)), false,
                             role->transform());
    mark->AddComponent<ShowBriefly>()->seconds = 2;
    mark->SetActive(false);
  }

  // The camera waits over the arena until the player's fighter is assembled; it starts wide and
  // zooms in as the level opens.
  BuildCameraRig(s, arena.cameraCentre);
  if (GameObject* cameraObject = GameObject::Find("MainCamera"))
    if (auto* camera = cameraObject->GetComponent<Camera>()) camera->fieldOfView = 75;
  // After the camera: the tags are laid out on the screen once the view has moved.
  auto* tagLayout = s.CreateGameObject("NameTagLayout")->AddComponent<NameTagLayout>();
  if (humans > 0) tagLayout->player = roots.front();

  Scoreboard(s, arena.timerPosition);

  // The crown waits over the arena for the survivor.
  GameObject* crown = s.CreateGameObject("Crown");
  crown->tag = "Crown";
  crown->transform()->SetPosition(arena.crownHome);
  auto gold = Paint("Gold", Color(1, 0.8f, 0.2f), 0.9f);
  gold->metallic = 0.8f;
  Block(s, "CrownBand", PrimitiveType::Cylinder, arena.crownHome + Vector3(0, 0.95f, 0),
                           {0.38f, 0.09f, 0.38f}, gold, false, crown->transform());
  // The points hang from the crown itself: under the flat band they would be squashed flat.
  for (int i = 0; i < 5; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / 5;
    GameObject* point = NewGameObject("CrownPoint", crown->transform());
    point->transform()->SetPosition(arena.crownHome + Vector3(0.16f * std::cos(a), 1.12f, 0.16f * std::sin(a)));
    Look* spike = point->AddComponent<Look>();
    spike->shape = LookShape::Cone;
    spike->size = Vector3(0.1f, 0.2f, 0.1f);
    spike->color = Color(1, 0.8f, 0.2f);
  }
  auto* follow = crown->AddComponent<FollowObject>();
  follow->followSpeed = 0.15f;
  follow->ifFollow = false;
  follow->SetEnabled(false);
  crown->AddComponent<CrownFade>();

  StageUi ui = BuildStageUi(s, roots.front(), roots, stage, setup);
  for (size_t i = 0; i < roots.size(); ++i)
    ui.results->fighters.push_back({roots[i], FighterTitle(i, humans)});
  ui.results->areaCentre = arena.areaCentre;
  ui.results->areaSize = arena.areaSize;
  auto* fx = s.CreateGameObject("ImpactFx")->AddComponent<ImpactFx>();
  for (GameObject* r : roots) fx->fighters.emplace_back(r);
  for (const auto& [path, pitch] : std::vector<std::pair<const char*, float>>{
           {"声音\\角色\\击打1", 1.f}, {"声音\\角色\\击打2", 0.94f}, {"声音\\角色\\击打1", 1.07f}, {"声音\\角色\\击打2", 1.03f}})
    if (auto clip = Resources::Load<AudioClip>(path)) {
      auto varied = pitch == 1.f ? clip : PitchedClip(*clip, pitch);
      fx->hitSounds.push_back(varied ? varied : clip);
    }
  fx->jumpSound = Resources::Load<AudioClip>("声音\\角色\\跳跃1");
  fx->deathSound = Resources::Load<AudioClip>("声音\\角色\\死亡1");
  if (auto* volume = roots.front()->GetComponent<VolumeControlSingle>()) volume->text = ui.status;
  GameObject* stageName = UiRect("StageName", ui.status->gameObject(), {0, 0}, {0, 1}, {0, -10}, {560, 50});
  Label(stageName, stage.title, 30, Color(1, 1, 1, 0.8f), TextAnchor::MiddleLeft)->outline = true;
  auto* watch = s.CreateGameObject("CrownWatch")->AddComponent<CrownWatch>();
  watch->crown = crown;
  watch->timer = ui.crownTimer;

  GameObject* levelObject = s.CreateGameObject("LevelContent");
  auto* level = levelObject->AddComponent<LevelContent>();
  level->text = ui.countdown;
  level->ifLockCrownCamera = true;
  level->ifStartTimeHint = true;
  level->ifGameStartAnimation = true;
  level->ifPlayerTimeActive = true;
  level->ifCrownLockPlayer = true;
  level->ifStartTimer = true;
  s.CreateGameObject("LevelManagerSingle")->AddComponent<LevelManagerSingle>();
}

}  // namespace Content

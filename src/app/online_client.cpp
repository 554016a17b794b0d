// The room's match drawn in the window and the page. The stage's own scene is not loaded: it
// would run its match (its AI, its levels, its physics on the fighters) next to the room's.
// Instead "OnlineMatch" builds the stage's arena, props and lights with the stage's own builders,
// and each fighter of the snapshots is a puppet: the rig of its kind built as the game builds it,
// every body kinematic and every component but the looks and colliders switched off, its trunk
// and joints set from the interpolated snapshots before each frame's ticks. The name tags, the
// camera and its framing are the game's own components, reading the puppets as fighters.
#include "app/online_client.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <cmath>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/cli.h"
#include "app/match_story.h"
#include "app/prop_bodies.h"
#include "combat/button_attack_single.h"
#include "combat/volume_control_single.h"
#include "content/camera_rig.h"
#include "content/look.h"
#include "content/rig_templates.h"
#include "content/scene_kit.h"
#include "content/stage_builder.h"
#include "content/stage_catalogue.h"
#include "core/event_center.h"
#include "fighter/create_player_single.h"
#include "fighter/fighter_command_control.h"
#include "fighter/role_game.h"
#include "fighter/seats.h"
#include "frontend/key_controls.h"
#include "frontend/pad_controls.h"
#include "frontend/stage_hud.h"
#include "frontend/stick_pad.h"
#include "match/name_tag_follow.h"
#include "match/name_tag_layout.h"
#include "match/stage_results.h"
#include "mechanisms/clay_deformation.h"
#include "online/match_pipe.h"
#include "online/room_client.h"
#include "online/snapshot_buffer.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/debug.h"
#include "platform/game_object.h"
#include "platform/input/joystick.h"
#include "platform/net/net.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/text.h"
#include "platform/render/text_mesh.h"
#include "platform/render/ui_draw.h"
#include "platform/render/window.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/transform.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_image.h"

using namespace Online;
using namespace Content::Kit;

namespace {
using Clock = std::chrono::steady_clock;
constexpr const char* kMatchScene = "OnlineMatch";
constexpr const char* kWaitScene = "SandboxEmpty";

Color SeatColour(int seat) {
  static const Color colours[] = {kAccent, Color(0.3f, 0.75f, 1.0f), Color(0.55f, 0.9f, 0.35f), Color(0.95f, 0.45f, 0.8f)};
  return colours[(seat < 0 ? 0 : seat) % 4];
}

struct Puppet {
  uint8_t id = 0, kind = 0;
  Ref<GameObject> root, body;
  std::vector<Ref<GameObject>> joints;  // the snapshot's order
  std::string bodyTag;
  bool mine = false;
};

struct Session {
  AppOptions o;
  RoomClient client;
  SnapshotBuffer buffer;
  MatchStory story;
  std::vector<std::string> names;  // as the server has them: without this client's own scene
  Clock::time_point t0 = Clock::now();
  double now = 0, lastFrame = -1;
  std::string eventStage, shownStage;
  bool built = false;  // the match scene of shownStage is up
  std::vector<Puppet> puppets;
  Ref<GameObject> propsAnchor;
  // The stage's own moving bodies, the n-th the room's prop n, held where the room has them;
  // stand-ins for the ones only the room has (a renewed crate, a cut piece).
  bool propsFound = false;
  std::vector<Ref<GameObject>> props;
  std::vector<Vector3> propSizes;
  std::vector<std::pair<uint8_t, Ref<GameObject>>> standIns;
  std::map<uint8_t, DentReplay> dents;  // by prop id, the level's
  int dentsHeard = 0, dentsApplied = 0;
  int templatesBuilt = 0;  // stand-ins built from the stage's templates
  Snapshot latest;
  bool haveLatest = false;
  std::string chosenStage;
  RoomScreenLayout screen;
  bool screenShown = false;
  std::shared_ptr<AudioClip> hitSound, deathSound;
  Ref<AudioSource> effects;  // the match scene's, in the effects' volume group
  Ref<GameObject> crown;
  // The stage's own screen pieces: its HUD lays the controls out, counts and points; the
  // scoreboard, the floodlights and the light the stage dims when the seat's fighter is out.
  Ref<StageHud> hud;
  Ref<TextMesh> scoreboard;
  Ref<Light> sun;
  std::vector<Ref<GameObject>> lamps;
  Ref<GameObject> bannerBox, card, cardTable;
  Ref<Text> bannerText, cardTitle;
  double bannerHideAt = 0;
  // The card shows when the stage shows its own (its resultCard event), and the room screen of
  // the results waits this long behind it so that it is read.
  bool cardDue = false;
  double cardShownAt = -1;
  static constexpr double kCardSeconds = 4;
  bool wantsLobby = false;
  int stageLoads = 0, builtLoads = 0;  // the room's loads of a stage, and the one drawn
  long long frames = 0;
  // Input to screen: each command's tick and when it left, until a drawn snapshot includes it.
  std::deque<std::pair<uint32_t, double>> inFlight;
  std::vector<float> inputToScreenMs;
};
Session* g = nullptr;

// As the local game names them: 玩家 for this seat, 玩家N for the other humans, 电脑N for the AI.
std::string Title(uint8_t id) {
  if (!g || !g->haveLatest) return "";
  for (const FighterSnapshot& f : g->latest.fighters)
    if (f.id == id) {
      if (f.seat == kNoSeat) return "电脑" + std::to_string(id);
      if (f.seat == g->client.Seat()) return "玩家";
      return "玩家" + std::to_string(f.seat + 1);
    }
  return "";
}

// The arena, props and lights of the stage, the camera, the controls; the fighters come later.
void BuildMatchScene(Scene& s) {
  const Content::StageRow* stage = g ? Content::FindStage(g->shownStage) : nullptr;
  if (!stage) stage = &Content::Stages().front();
  Seats::Clear();
  Sky(s, 0.45f);
  EventSystemObject(s);
  SaveObjectHolder(s);
  AudioManagerObject(s);
  const Content::Arena arena = stage->buildArena(s);
  GameObject* light = s.CreateGameObject("Light");
  light->transform()->SetEulerAngles({52, 35, 0});
  Light* sun = light->AddComponent<Light>();
  sun->intensity = 1.1f;
  // The floodlights come on when the room's level opens, as on the stage.
  std::vector<Ref<GameObject>> lamps;
  for (GameObject* lamp : Content::Floodlights(s, light->transform())) lamps.emplace_back(lamp);
  TextMesh* clock = Content::Scoreboard(s, arena.timerPosition);
  // Props that wake for the player watch this stand-in, kept on the seat's trunk.
  GameObject* anchor = s.CreateGameObject("SeatAnchor");
  anchor->transform()->SetPosition(arena.spawns.empty() ? Vector3(0) : arena.spawns.front());
  if (stage->placeProps) stage->placeProps(s, anchor);
  Content::BuildCameraRig(s, arena.cameraCentre);
  if (GameObject* cam = GameObject::Find("MainCamera"))
    if (auto* camera = cam->GetComponent<Camera>()) camera->fieldOfView = 60;
  s.CreateGameObject("NameTagLayout")->AddComponent<NameTagLayout>();

  // The seat's controls: the stick and the three buttons as on a stage, keys and pads.
  GameObject* canvas = UiCanvas(s, "Canvas");
  GameObject* pad = Content::Kit::UiRect("Joystick", canvas, {0, 0}, {0.5f, 0.5f}, {260, 260}, {300, 300});
  Fill(pad, Color(1, 1, 1, 0.18f), 150)->raycastTarget = false;
  GameObject* knob = Content::Kit::UiRect("Knob", pad, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {130, 130});
  Fill(knob, Color(1, 1, 1, 0.55f), 65)->raycastTarget = false;
  auto* stick = pad->AddComponent<Joystick>();
  auto* stickPad = pad->AddComponent<StickPad>();
  stickPad->joystick = stick;
  stickPad->knob = knob->GetComponent<RectTransform>();
  Seats::SetStick(0, stick);
  ButtonParts attack = MakeButton("AttackButton", canvas, "出拳", {1, 0}, {-220, 200}, {220, 220}, 52,
                                  Color(0.86f, 0.27f, 0.22f), Color(0.97f, 0.4f, 0.3f));
  attack.button->onClick.RemoveAllListeners();
  attack.go->AddComponent<ButtonAttackSingle>()->seat = 0;
  ButtonParts jump = MakeButton("JumpButton", canvas, "跳跃", {1, 0}, {-470, 130}, {170, 170}, 40);
  jump.button->onClick.AddListener([] { Seats::PressJump(0); });
  ButtonParts skill = MakeButton("SkillButton", canvas, "技能", {1, 0}, {-300, 420}, {170, 170}, 40,
                                 Color(0.5f, 0.3f, 0.78f), Color(0.64f, 0.45f, 0.92f));
  skill.button->onClick.AddListener([] { Seats::PressSkill(0); });
  canvas->AddComponent<KeyControls>()->seat = 0;
  canvas->AddComponent<PadControls>()->seat = 0;
  auto* hud = canvas->AddComponent<StageHud>();
  hud->canvas = canvas->GetComponent<Canvas>();
  hud->joystick = pad;
  hud->attack = attack.go;
  hud->jump = jump.go;
  hud->skill = skill.go;
  GameObject* counter = Content::Kit::UiRect("Counter", canvas, {0, 1}, {0, 1}, {40, -150}, {700, 48});
  hud->counterText = Label(counter, "", 34, kAccent, TextAnchor::MiddleLeft, true);
  hud->counterText->outline = true;
  hud->counter = counter;
  for (size_t i = 0; i + 1 < SnapshotCodec::kMaxFighters && i < 7; ++i) {
    GameObject* arrow = Content::Kit::UiRect("EdgeArrow", canvas, {0, 0}, {0.5f, 0.5f}, {0, 0}, {80, 80});
    Label(arrow, "▶", 60, Color(1, 0.45f, 0.35f), TextAnchor::MiddleCenter, true)->outline = true;
    arrow->SetActive(false);
    hud->arrows.emplace_back(arrow);
  }
  // The banner and the result card in the stage's looks; the room's events fill them.
  GameObject* banner = Content::Kit::UiRect("Banner", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 260}, {900, 200});
  Text* bannerText = Label(banner, "", 150, Color(1, 0.86f, 0.25f), TextAnchor::MiddleCenter, true);
  bannerText->outline = true;
  bannerText->outlineWidth = 7;
  bannerText->outlineColor = Color(0.35f, 0.12f, 0, 0.85f);
  banner->SetActive(false);
  hud->banner = banner;
  GameObject* card = Content::Kit::UiRect("ResultCard", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {860, 520});
  Fill(card, Color(0.1f, 0.11f, 0.16f, 0.9f), 36);
  GameObject* title = Content::Kit::UiRect("ResultTitle", card, {0.5f, 1}, {0.5f, 1}, {0, -30}, {800, 90});
  Text* titleText = Label(title, "", 64, kAccent, TextAnchor::MiddleCenter, true);
  titleText->outline = true;
  GameObject* rows = Content::Kit::UiRect("ResultRows", card, {0.5f, 1}, {0.5f, 1}, {0, -125}, {720, 360});
  card->SetActive(false);
  hud->resultCard = card;

  if (g) {
    g->hud = hud;
    g->scoreboard = clock;
    g->sun = sun;
    g->lamps = lamps;
    g->bannerBox = banner;
    g->bannerText = bannerText;
    g->card = card;
    g->cardTitle = titleText;
    g->cardTable = rows;
    g->puppets.clear();
    g->propsAnchor = anchor;
    g->propsFound = false;
    g->props.clear();
    g->standIns.clear();
    g->effects = EffectsSource(s.CreateGameObject("MatchEffects"));
    // The crown rides over its wearer's head.
    GameObject* crown = s.CreateGameObject("Crown");
    Look* band = crown->AddComponent<Look>();
    band->shape = LookShape::Cylinder;
    band->size = {0.38f, 0.12f, 0.38f};
    band->color = Color(1, 0.8f, 0.2f);
    crown->SetActive(false);
    g->crown = crown;
    g->built = true;
  }
}

Puppet MakePuppet(const FighterView& v) {
  Puppet p;
  p.id = v.id;
  p.kind = v.kind;
  Scene* s = SceneManager::GetActiveScene();
  GameObject* root = s->CreateGameObject("Fighter" + std::to_string(v.id));
  root->tag = "Player";
  root->transform()->SetPosition(Vector3(0));
  GameObject* rigRoot = Content::BuildRig(static_cast<RoleType>(v.kind % kRoleTypeCount), root->transform());
  // Nothing of the rig runs: its bodies follow the transforms set here, its controls are off.
  MakeInert(rigRoot);
  auto* assembly = root->AddComponent<CreatePlayerSingle>();
  assembly->SetEnabled(false);
  assembly->gamePlayer = rigRoot;
  auto* volume = root->AddComponent<VolumeControlSingle>();
  volume->SetEnabled(false);
  volume->ifSurvival = true;
  volume->SetVolume(static_cast<float>(v.health));
  RoleGame* rig = rigRoot->GetComponent<RoleGame>();
  p.root = root;
  p.body = rig->body;
  p.bodyTag = rig->body ? rig->body->tag.str() : "";
  // The parts in the order the room sends them: the rig's parts but the trunk, then the arms.
  auto up = [](GameObject* hand) { return hand ? hand->transform()->parent()->gameObject() : nullptr; };
  GameObject* lf = up(rig->lefthand.Get());
  GameObject* rf = up(rig->righthand.Get());
  for (GameObject* part : {rig->head.Get(), rig->chest.Get(), rig->leftLeg.Get(), rig->rightLeg.Get(),
                           rig->lefthand.Get(), rig->righthand.Get(), up(lf), lf, up(rf), rf})
    p.joints.emplace_back(part);

  const bool mine = v.seat != kNoSeat && v.seat == g->client.Seat();
  const bool human = v.seat != kNoSeat;
  p.mine = mine;
  if (mine) {
    auto* control = root->AddComponent<FighterCommandControl>();
    Seats::Add(control);
    if (p.body) EventCenter::Broadcast(EventTypes::SetFollowPlayer, p.body.Get());
    if (auto* layout = FindObjectOfType<NameTagLayout>()) layout->player = root;
  }
  GameObject* tag = s->CreateGameObject("NameTag");
  auto* t = tag->AddComponent<TextMesh>();
  t->text = Title(v.id);
  t->characterSize = human ? 0.36f : 0.3f;
  t->color = human ? SeatColour(v.seat) : kPaper;
  auto* follow = tag->AddComponent<NameTagFollow>();
  follow->fighter = root;
  follow->nameHeight = human ? 0.034f : 0.028f;
  GameObject* pips = s->CreateGameObject("HealthPips");
  pips->transform()->SetParent(tag->transform());
  auto* pipText = pips->AddComponent<TextMesh>();
  pipText->characterSize = 0.22f;
  follow->pips = pipText;
  GameObject* dizzy = s->CreateGameObject("DizzyMark");
  dizzy->transform()->SetParent(tag->transform());
  auto* dizzyText = dizzy->AddComponent<TextMesh>();
  dizzyText->text = "★ ★ ★";
  dizzyText->characterSize = 0.26f;
  follow->dizzy = dizzyText;
  return p;
}

void Pose(Puppet& p, const FighterView& v) {
  GameObject* body = p.body.Get();
  if (!body) return;
  body->transform()->SetPositionAndRotation(v.trunk.position, v.trunk.rotation);
  for (size_t i = 0; i < p.joints.size() && i < v.joints.size(); ++i)
    if (GameObject* part = p.joints[i].Get()) part->transform()->SetLocalRotation(v.joints[i]);
  body->tag = v.down || !v.alive ? std::string("Die") : p.bodyTag;
  if (auto* volume = p.root->GetComponent<VolumeControlSingle>()) {
    // Out: the stage's own death (painted, tagged, and for the seat's fighter the light dims).
    if (volume->ifSurvival && !v.alive) {
      volume->ifPlayer = v.seat != kNoSeat && v.seat == g->client.Seat();
      volume->PlayerDemise();
    }
    volume->ifSurvival = v.alive;
    volume->SetVolume(static_cast<float>(v.health));
  }
}

// The props are the room's: the stage's own mechanisms stand still here (bodies kinematic, their
// drivers off) and every body is put where the snapshots have it.
void FindProps() {
  g->propsFound = true;
  for (GameObject* go : PropBodies()) {
    for (Transform* t = go->transform(); t; t = t->parent())
      for (Component* c : t->gameObject()->GetComponents<Component>()) {
        if (auto* rb = dynamic_cast<Rigidbody*>(c)) rb->isKinematic = true;
        else if (!KeptOnClient(c)) c->SetEnabled(false);
      }
    g->props.emplace_back(go);
    g->propSizes.push_back(PropSize(go));
  }
}

void PoseProps(const std::vector<PropSnapshot>& props) {
  if (!g->propsFound) FindProps();
  std::vector<bool> shown(g->props.size(), false);
  std::vector<bool> keep(g->standIns.size(), false);
  for (const PropSnapshot& p : props) {
    GameObject* go = nullptr;
    if (p.id < g->props.size() && g->props[p.id] && glm::length(g->propSizes[p.id] - p.size) < 0.06f) {
      go = g->props[p.id].Get();
      shown[p.id] = true;
      if (!go->activeSelf()) go->SetActive(true);
    } else {
      auto it = std::find_if(g->standIns.begin(), g->standIns.end(), [&](const auto& s) { return s.first == p.id; });
      if (it == g->standIns.end()) {
        g->standIns.emplace_back(p.id, BuildStandIn(*SceneManager::GetActiveScene(), p.look, p.size));
        if (p.look != kLookBox) ++g->templatesBuilt;
        keep.push_back(true);
        it = g->standIns.end() - 1;
      }
      keep[static_cast<size_t>(it - g->standIns.begin())] = true;
      go = it->second.Get();
    }
    if (go) go->transform()->SetPositionAndRotation(p.pose.position, p.pose.rotation);
  }
  for (size_t i = 0; i < g->props.size(); ++i)
    if (!shown[i] && g->props[i] && g->props[i]->activeSelf()) g->props[i]->SetActive(false);
  for (size_t i = g->standIns.size(); i-- > 0;)
    if (!keep[i]) {
      if (GameObject* box = g->standIns[i].second.Get()) Destroy(box);
      g->standIns.erase(g->standIns.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void PoseAll() {
  MatchView view;
  if (!g->buffer.Sample(g->now, view)) return;
  for (; !g->inFlight.empty() && g->inFlight.front().first <= view.commandTick; g->inFlight.pop_front())
    if (g->inputToScreenMs.size() < 20000)
      g->inputToScreenMs.push_back(static_cast<float>((g->now - g->inFlight.front().second) * 1000));
  PoseProps(view.props);
  for (auto& [id, replay] : g->dents)
    if (id < g->props.size() && g->props[id])
      if (auto* clay = g->props[id]->GetComponent<ClayDeformation>()) {
        const size_t before = replay.Applied();
        replay.AdvanceTo(*clay, view.tick);
        g->dentsApplied += static_cast<int>(replay.Applied() - std::min(before, replay.Applied()));
      }
  std::vector<bool> seen(g->puppets.size(), false);
  for (const FighterView& v : view.fighters) {
    auto it = std::find_if(g->puppets.begin(), g->puppets.end(), [&](const Puppet& p) { return p.id == v.id; });
    const auto* volume = it != g->puppets.end() && it->root ? it->root->GetComponent<VolumeControlSingle>() : nullptr;
    // The id now names another fighter, or the fighter is back (a new level): built afresh.
    if (it != g->puppets.end() && (it->kind != v.kind || (volume && !volume->ifSurvival && v.alive))) {
      if (GameObject* r = it->root.Get()) Destroy(r);
      seen.erase(seen.begin() + (it - g->puppets.begin()));
      g->puppets.erase(it);
      it = g->puppets.end();
    }
    if (it == g->puppets.end()) {
      g->puppets.push_back(MakePuppet(v));
      seen.push_back(true);
      it = g->puppets.end() - 1;
    }
    seen[static_cast<size_t>(it - g->puppets.begin())] = true;
    Pose(*it, v);
    if (v.seat != kNoSeat && v.seat == g->client.Seat())
      if (GameObject* a = g->propsAnchor.Get()) a->transform()->SetPosition(v.trunk.position);
  }
  if (GameObject* crown = g->crown.Get()) {
    GameObject* head = nullptr;
    for (Puppet& p : g->puppets)
      if (p.id == view.crownId && !p.joints.empty()) head = p.joints.front().Get();
    crown->SetActive(head != nullptr);
    if (head) crown->transform()->SetPosition(head->transform()->position() + Vector3(0, 0.42f, 0));
  }
  // Fighters gone from the snapshots (a clone's time is over) go from the scene too.
  for (size_t i = g->puppets.size(); i-- > 0;)
    if (!seen[i]) {
      if (GameObject* r = g->puppets[i].root.Get()) Destroy(r);
      g->puppets.erase(g->puppets.begin() + static_cast<std::ptrdiff_t>(i));
    }
  if (StageHud* hud = g->hud.Get()) {  // the seat's fighter first, as the stage lists them
    hud->fighters.clear();
    hud->player = nullptr;
    for (const Puppet& p : g->puppets)
      if (p.mine) hud->player = p.root, hud->fighters.push_back(p.root);
    for (const Puppet& p : g->puppets)
      if (!p.mine) hud->fighters.push_back(p.root);
    for (size_t i = hud->fighters.empty() ? 0 : hud->fighters.size() - 1; i < hud->arrows.size(); ++i)
      if (hud->arrows[i]) hud->arrows[i]->SetActive(false);
  }
  if (TextMesh* clock = g->scoreboard.Get(); clock && view.timer > 0)
    clock->text = "00:" + std::to_string(std::lround(view.timer));
  if (GameObject* banner = g->bannerBox.Get(); banner && banner->activeSelf() && g->now >= g->bannerHideAt)
    banner->SetActive(false);
}

void Hear(const MatchEvent& e) {
  g->story.Hear(e, g->names, g->now);
  const char* name = MatchPipe::EventName(e.type);
  if (!name) return;
  const std::string t = name;
  if (t == "sceneLoad" && e.value < g->names.size() && Content::FindStage(g->names[e.value])) {
    g->eventStage = g->names[e.value];
    // Each level is the stage built anew, here too; the load a build was made for is its own.
    ++g->stageLoads;
    g->dents.clear();  // the clay is built anew
    g->cardDue = false;
    g->cardShownAt = -1;
    if (g->built && g->builtLoads == 0) g->builtLoads = g->stageLoads;
  }
  if (AudioSource* fx = g->effects.Get()) {
    if (t == "knockDown" && g->hitSound) fx->PlayOneShot(g->hitSound, 0.8f);
    if (t == "death" && g->deathSound) fx->PlayOneShot(g->deathSound);
  }
  if (t == "sceneLoad") {  // a level opens dark, with its full light
    for (const Ref<GameObject>& lamp : g->lamps)
      if (lamp) lamp->SetActive(false);
    if (Light* sun = g->sun.Get()) sun->intensity = 1.1f;
  }
  if (t == "resultCard") g->cardDue = true;
  if (t == "dent") {
    ++g->dentsHeard;
    g->dents[e.fighter].Add({e.tick, e.position / DentReplay::kPointScale, e.value / DentReplay::kForceSteps});
  }
  if (t == "lightsOn")
    for (const Ref<GameObject>& lamp : g->lamps)
      if (lamp) lamp->SetActive(true);
  // The stage's banners: the level won or lost as this seat sees it, the time up.
  std::string banner;
  if (t == "level" && e.fighter != 0xff) banner = Title(e.fighter) == "玩家" ? "胜利" : "失败";
  if (t == "timer" && e.value == 1) banner = "时间到";
  if (!banner.empty() && g->bannerText && g->bannerBox) {
    g->bannerText->text = banner;
    g->bannerBox->SetActive(true);
    g->bannerHideAt = g->now + 2;
  }
}

// The result card, once the room's match is over, as the stage's: the champion, and for each
// fighter (the seat's first) the knock-downs it dealt and suffered and its ring-outs, the time.
void ShowCard() {
  GameObject* card = g->card.Get();
  if (!card || card->activeSelf() || !g->cardTitle || g->story.matches.empty()) return;
  const MatchRecord& m = g->story.matches.back();
  const auto champion = g->story.Champion();
  g->cardTitle->text = "冠军  " + (champion.is_number() ? Title(static_cast<uint8_t>(champion.get<int>())) : "无人");
  std::vector<std::pair<std::string, StageResults::Tally>> rows;
  for (const bool mine : {true, false})
    for (const Puppet& p : g->puppets) {
      if (p.mine != mine) continue;
      const auto t = m.card.find(p.id);
      const CardTally c = t == m.card.end() ? CardTally{} : t->second;
      rows.push_back({Title(p.id), {c.knockDowns, c.downs, c.ringOuts}});
    }
  StageResults::FillTable(g->cardTable.Get(), StageResults::CardLines(rows, static_cast<float>(m.seconds)), 38);
  card->SetActive(true);
  g->cardShownAt = g->now;
  if (g->bannerBox) g->bannerBox->SetActive(false);  // the card takes the middle from the banner
}

bool ScreenWanted() {
  const auto& st = g->client.State();
  if (!st) return false;
  if (st->phase != RoomPhase::Playing) {
    // The match drawn here has ended: its card first, then the room's results.
    if (g->cardShownAt < 0) return !(g->built && g->card && g->story.LastOver());
    return g->now - g->cardShownAt >= Session::kCardSeconds;
  }
  return !g->haveLatest;  // playing, but nothing to draw yet
}

std::vector<std::pair<std::string, std::string>> StageChoices() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Content::StageRow& r : Content::Stages()) out.emplace_back(r.scene, r.title);
  return out;
}

TextStyle Style(float px, glm::vec4 colour = glm::vec4(1), TextAlign align = TextAlign::Center) {
  TextStyle s;
  s.pixelSize = px;
  s.colour = colour;
  s.align = align;
  s.verticalAlign = TextVerticalAlign::Middle;
  s.outlineWidth = px * 0.06f;
  s.outlineColour = {0, 0, 0, 0.6f};
  return s;
}

double Seconds() { return std::chrono::duration<double>(Clock::now() - g->t0).count(); }
}  // namespace

std::string RoomLink(const std::string& wsUrl, const std::string& code) {
  net::Url u;
  if (!net::ParseUrl(wsUrl, u)) return "";
  return std::string(u.secure ? "https://" : "http://") + u.host + ":" + std::to_string(u.port) + "/?room=" + code;
}

RoomScreenLayout LayoutRoomScreen(const RoomState& st, int mySeat, uint8_t myKind, bool underWay, const std::string& link,
                                  const std::vector<std::pair<std::string, std::string>>& stages,
                                  const std::string& chosenStage, PixelRect area) {
  RoomScreenLayout l;
  l.area = area;
  l.scale = std::max(0.3f, std::min(area.width / 1280.0f, area.height / 720.0f));
  const float s = l.scale;
  const float x0 = area.x, y0 = area.y;
  l.titleY = y0 + 60 * s;
  l.codeY = y0 + 125 * s;
  l.linkY = y0 + 195 * s;
  l.statusY = y0 + area.height - 60 * s;
  l.code = st.code;
  l.link = link;
  if (st.phase == RoomPhase::Results) {
    l.status = "第" + std::to_string(st.matchesPlayed) + "场结束 · 冠军：" +
               (st.lastChampionSeat < kMaxSeats ? "玩家" + std::to_string(st.lastChampionSeat + 1) : std::string("电脑"));
  } else if (st.phase == RoomPhase::Playing) {
    l.status = "比赛即将开始…";
  } else {
    l.status = st.creatorSeat == mySeat && mySeat >= 0 ? "选好关卡，按 开始" : "等待房主开始";
  }
  // The four seats in a row.
  const float seatW = 250 * s, seatH = 96 * s, gap = 20 * s;
  const float rowX = x0 + (area.width - (4 * seatW + 3 * gap)) * 0.5f, seatY = y0 + 250 * s;
  for (int i = 0; i < kMaxSeats; ++i) {
    const SeatInfo& seat = st.seats[i];
    std::string line = "玩家" + std::to_string(i + 1);
    if (!seat.taken) line += " · 电脑";
    else {
      line += std::string(" · ") + RoleTypeTitle(seat.kind);
      if (!seat.connected) line += " · 掉线";
      if (st.phase == RoomPhase::Results && st.wins[i]) line += " · 胜" + std::to_string(st.wins[i]);
    }
    if (i == st.creatorSeat) line += " · 房主";
    l.seats.push_back(line);
    l.seatTaken.push_back(seat.taken);
    l.seatMine.push_back(i == mySeat);
    l.seatRects.push_back({rowX + i * (seatW + gap), seatY, seatW, seatH});
  }
  // The kinds, for this seat; a phone's thumb needs about 80 points a button at this scale.
  const float kindW = 170 * s, kindH = 80 * s;
  const float kindX = x0 + (area.width - (kKinds * kindW + (kKinds - 1) * gap)) * 0.5f, kindY = seatY + seatH + 40 * s;
  if (mySeat >= 0 && (st.phase != RoomPhase::Playing || !underWay))
    for (int k = 0; k < kKinds; ++k)
      l.buttons.push_back({RoomScreenButton::Action::Kind, k, RoleTypeTitle(k),
                           {kindX + k * (kindW + gap), kindY, kindW, kindH}, k == myKind});
  // The creator's stage pick and 开始.
  if (mySeat >= 0 && st.creatorSeat == mySeat && st.phase != RoomPhase::Playing) {
    const std::string chosen = !chosenStage.empty() ? chosenStage : !st.stage.empty() ? st.stage
                               : stages.empty()      ? ""
                                                     : stages.front().first;
    const float stageW = 300 * s, y = kindY + kindH + 30 * s;
    const float n = static_cast<float>(stages.size());
    const float startW = 220 * s;
    float x = x0 + (area.width - (n * stageW + n * gap + startW)) * 0.5f;
    for (size_t i = 0; i < stages.size(); ++i, x += stageW + gap)
      l.buttons.push_back({RoomScreenButton::Action::Stage, static_cast<int>(i), stages[i].second,
                           {x, y, stageW, kindH}, stages[i].first == chosen});
    l.buttons.push_back({RoomScreenButton::Action::Start, 0, "开始", {x, y, startW, kindH}, false});
  }
  // Out of the room, bottom left, clear of the status line in the middle.
  l.buttons.push_back({RoomScreenButton::Action::Leave, 0, "离开房间",
                       {x0 + 40 * s, y0 + area.height - 20 * s - kindH, 240 * s, kindH}, false});
  return l;
}

namespace OnlineClient {

bool Begin(const AppOptions& o) {
  std::string url;
  if (!RoomUrl(o.join, url)) {
    Debug::Log("join: not a room's address: " + o.join);
    return false;
  }
  g = new Session;
  g->o = o;
  g->names = SceneManager::Names();  // without this client's own scene: the room numbers these
  std::erase(g->names, std::string(kMatchScene));
  SceneManager::Register(kMatchScene, BuildMatchScene);
  g->hitSound = Resources::Load<AudioClip>("声音\\角色\\击打1");
  g->deathSound = Resources::Load<AudioClip>("声音\\角色\\死亡1");
  if (!SceneManager::LoadSceneNow(kWaitScene)) return false;
  Seats::SetListener([](int seat, const FighterCommand& c) {
    if (!g || seat != 0) return;
    const uint32_t tick = g->client.Tick();
    g->client.SendCommand(c);
    if (g->client.Tick() == tick) return;  // not sent
    g->inFlight.emplace_back(tick, Seconds());
    if (g->inFlight.size() > 600) g->inFlight.pop_front();
  });
  if (o.autopilot)
    Seats::SetSource([](int, uint32_t tick, FighterCommand& out) {
      if (!g || !g->haveLatest) return false;
      out = SteerFromSnapshot(g->latest, g->client.Seat(), tick);
      return true;
    });
  g->t0 = Clock::now();
  if (!g->client.Open(url)) {
    Debug::Log("join: cannot open " + url);
    return false;
  }
  Debug::Log("join: opening " + url);
  return true;
}

bool Active() { return g != nullptr; }
bool WantsLobby() { return g && g->wantsLobby; }

void Frame() {
  if (!g) return;
  // A fixed run (a screenshot) still meets the room in real time: its frames wait for the clock.
  if (g->o.frameDtGiven || !g->o.screenshot.empty()) {
    const double due = g->lastFrame < 0 ? 0 : g->lastFrame + g->o.frameDt;
    if (const double wait = due - Seconds(); wait > 0)
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(wait * 1e6)));
  }
  g->now = Seconds();
  g->lastFrame = g->now;
  ++g->frames;
  g->client.Update(g->now);
  for (RoomClient::Arrival& a : g->client.TakeSnapshots()) {
    if (a.snapshot.fighters.empty()) continue;  // the room before its stage has started
    g->buffer.Push(a.snapshot, a.at);
    g->latest = std::move(a.snapshot);
    g->haveLatest = true;
  }
  for (const MatchEvent& e : g->client.TakeEvents()) Hear(e);
  const auto& st = g->client.State();
  std::string stage = g->eventStage;
  if (stage.empty() && st && st->phase == RoomPhase::Playing && Content::FindStage(st->stage)) stage = st->stage;
  const bool nextLevel = g->builtLoads > 0 && g->stageLoads != g->builtLoads;
  if (!stage.empty() && (stage != g->shownStage || nextLevel) && g->haveLatest) {
    g->shownStage = stage;
    g->builtLoads = g->stageLoads;
    g->built = false;
    SceneManager::LoadScene(kMatchScene);
  }
  const Scene* active = SceneManager::GetActiveScene();
  if (g->built && active && active->name() == kMatchScene) {
    PoseAll();
    if (ScreenWanted()) {
      if (g->card) g->card->SetActive(false);
    } else if (g->cardDue || g->story.LastOver()) {
      ShowCard();  // until the room screen takes over
    }
  }
}

bool HandleEvent(const WindowEvent& e) {
  if (!g || !g->screenShown) return false;
  if (e.type != WindowEvent::Type::PointerButton) return e.type == WindowEvent::Type::PointerMove;
  if (e.down || e.button != 0) return true;
  const auto stages = StageChoices();
  for (const RoomScreenButton& b : g->screen.buttons) {
    if (!b.rect.Contains(e.position)) continue;
    switch (b.action) {
      case RoomScreenButton::Action::Kind: g->client.SetKind(static_cast<uint8_t>(b.value)); break;
      case RoomScreenButton::Action::Stage: g->chosenStage = stages[static_cast<size_t>(b.value)].first; break;
      case RoomScreenButton::Action::Start: {
        std::string stage = g->chosenStage;
        if (stage.empty() && g->client.State()) stage = g->client.State()->stage;
        if (stage.empty() && !stages.empty()) stage = stages.front().first;
        g->client.StartMatch(stage);
        break;
      }
      case RoomScreenButton::Action::Leave: g->wantsLobby = true; break;
    }
  }
  return true;
}

void DrawHud(UiDraw& ui, Font* font) {
  if (!g || !font) return;
  const glm::vec2 frame = ui.Size();
  const float s = std::max(0.3f, std::min(frame.x / 1280.0f, frame.y / 720.0f));
  const Canvas::SafeInsets safe = Canvas::SafeArea();
  const float left = safe.left + 16 * s, top = safe.top + 12 * s, right = frame.x - safe.right - 16 * s;
  g->screenShown = ScreenWanted();
  if (g->screenShown) {
    const auto& st = *g->client.State();
    const PixelRect area{safe.left, safe.top, std::max(1.0f, frame.x - safe.left - safe.right),
                         std::max(1.0f, frame.y - safe.top - safe.bottom)};
    g->screen = LayoutRoomScreen(st, g->client.Seat(), g->client.Kind(), g->haveLatest, RoomLink(g->client.Url(), st.code),
                                 StageChoices(), g->chosenStage, area);
    const RoomScreenLayout& l = g->screen;
    const float ls = l.scale, mid = area.x + area.width * 0.5f;
    ui.Rect({0, 0, frame.x, frame.y}, {0.05f, 0.07f, 0.12f, 0.82f});  // the backdrop may go under a notch
    ui.Text(*font, "房间", {mid, l.titleY}, Style(30 * ls, {0.8f, 0.85f, 0.95f, 1}));
    ui.Text(*font, l.code, {mid, l.codeY}, Style(88 * ls, {1.0f, 0.8f, 0.3f, 1}));
    ui.Text(*font, l.link, {mid, l.linkY}, Style(24 * ls, {0.75f, 0.85f, 1, 1}));
    for (size_t i = 0; i < l.seatRects.size(); ++i) {
      const PixelRect& r = l.seatRects[i];
      const glm::vec4 face = l.seatMine[i] ? glm::vec4(0.95f, 0.55f, 0.2f, 1)
                             : l.seatTaken[i] ? glm::vec4(0.24f, 0.42f, 0.7f, 1)
                                              : glm::vec4(0.2f, 0.22f, 0.28f, 1);
      ui.Rect(r, face, 14 * ls);
      ui.Text(*font, l.seats[i], {r.x + r.width * 0.5f, r.y + r.height * 0.5f}, Style(22 * ls));
    }
    for (const RoomScreenButton& b : l.buttons) {
      const glm::vec4 face = b.action == RoomScreenButton::Action::Start   ? glm::vec4(0.25f, 0.7f, 0.35f, 1)
                             : b.action == RoomScreenButton::Action::Leave ? glm::vec4(0.55f, 0.2f, 0.18f, 1)
                             : b.selected ? glm::vec4(0.95f, 0.55f, 0.2f, 1)
                                          : glm::vec4(0.24f, 0.28f, 0.38f, 1);
      ui.Rect(b.rect, face, 14 * ls);
      ui.Text(*font, b.label, {b.rect.x + b.rect.width * 0.5f, b.rect.y + b.rect.height * 0.5f}, Style(28 * ls));
    }
    ui.Text(*font, l.status, {mid, l.statusY}, Style(30 * ls));
  }
  // The corners: the room and the ping, readable (2 mm) on a small dense screen too.
  const float h = std::max(s, 2 * Canvas::PixelsPerMillimetre() / 22);
  if (!g->client.Code().empty())
    ui.Text(*font, "房间 " + g->client.Code(), {left, top + 14 * h}, Style(22 * h, glm::vec4(1), TextAlign::Left));
  if (g->client.PingMs() >= 0) {
    const double ms = g->client.PingMs();
    const glm::vec4 c = ms < 80 ? glm::vec4(0.6f, 1, 0.6f, 1) : ms < 200 ? glm::vec4(1, 0.85f, 0.3f, 1) : glm::vec4(1, 0.4f, 0.3f, 1);
    ui.Text(*font, "延迟 " + std::to_string(static_cast<int>(ms + 0.5)) + "ms", {right, top + 14 * h},
            Style(22 * h, c, TextAlign::Right));
  }
  using Link = RoomClient::Link;
  std::string notice;
  if (g->client.link() == Link::Reconnecting)
    notice = "连接中断，正在重连…（第" + std::to_string(g->client.ReconnectAttempt()) + "次）";
  else if (g->client.link() == Link::Connecting) notice = "正在连接房间…";
  else if (g->client.link() == Link::Failed)
    notice = "无法连接房间" + (g->client.LastRefusal().empty() ? "" : "：" + g->client.LastRefusal());
  if (!notice.empty()) {
    const float w = std::min(frame.x * 0.9f, 760 * h);
    ui.Rect({(frame.x - w) * 0.5f, top + 40 * h, w, 56 * h}, {0.6f, 0.12f, 0.1f, 0.85f}, 12 * h);
    ui.Text(*font, notice, {frame.x * 0.5f, top + 68 * h}, Style(26 * h));
  }
}

nlohmann::json Report() {
  nlohmann::json j = nlohmann::json::object();
  if (!g) return j;
  const auto& fig = g->buffer.figures();
  j["room"] = g->client.Code();
  j["seat"] = g->client.Seat();
  j["pingMs"] = g->client.PingMs();
  j["snapshots"] = g->client.SnapshotsRead();
  j["snapshotBytes"] = g->client.SnapshotBytes();
  j["snapshotGapMs"] = {{"p50", SnapshotBuffer::Percentile(fig.gapsMs, 0.5)},
                        {"p99", SnapshotBuffer::Percentile(fig.gapsMs, 0.99)},
                        {"count", fig.gapsMs.size()}};
  j["lateJumpMetres"] = {{"p50", SnapshotBuffer::Percentile(fig.jumps, 0.5)},
                         {"p99", SnapshotBuffer::Percentile(fig.jumps, 0.99)},
                         {"max", SnapshotBuffer::Percentile(fig.jumps, 1.0)},
                         {"count", fig.jumps.size()}};
  j["lateCorrectionMetres"] = {{"p50", SnapshotBuffer::Percentile(fig.corrections, 0.5)},
                               {"p99", SnapshotBuffer::Percentile(fig.corrections, 0.99)},
                               {"max", SnapshotBuffer::Percentile(fig.corrections, 1.0)}};
  j["frames"] = g->frames;
  j["inputToScreenMs"] = {{"p50", SnapshotBuffer::Percentile(g->inputToScreenMs, 0.5)},
                          {"p99", SnapshotBuffer::Percentile(g->inputToScreenMs, 0.99)},
                          {"count", g->inputToScreenMs.size()}};
  j["interpolation"] = {{"delayMs", {{"p50", SnapshotBuffer::Percentile(fig.delaysMs, 0.5)},
                                     {"p99", SnapshotBuffer::Percentile(fig.delaysMs, 0.99)},
                                     {"max", SnapshotBuffer::Percentile(fig.delaysMs, 1.0)},
                                     {"last", g->buffer.delay * 1000}}},
                        {"dryFraction", fig.frames ? static_cast<double>(fig.dryFrames) / fig.frames : 0.0}};
  // The room's props against the stage's own: stand-ins are the ones this client had no body for.
  j["props"] = {{"room", g->haveLatest ? g->latest.props.size() : 0}, {"stage", g->props.size()},
                {"standIns", g->standIns.size()}, {"fromTemplates", g->templatesBuilt}};
  j["dents"] = {{"heard", g->dentsHeard}, {"applied", g->dentsApplied}};
  int taken = 0;
  if (const auto& st = g->client.State())
    for (const SeatInfo& seat : st->seats) taken += seat.taken;
  j["seatsTaken"] = taken;
  g->story.Into(j);
  return j;
}

void End() {
  if (!g) return;
  g->client.Leave();
  Seats::SetListener(nullptr);
  if (g->o.autopilot) Seats::SetSource(nullptr);
  delete g;
  g = nullptr;
}

std::string RoomTarget(const std::string& server, const std::string& code) {
  std::string s = server;
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s.starts_with("ws://") || s.starts_with("wss://") ? s + "/r/" + code : s + "/" + code;
}

}  // namespace OnlineClient

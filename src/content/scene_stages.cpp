#include "content/scene_stages.h"

#include "content/props.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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
#include "content/scene_loading.h"
#include "content/scene_lobby.h"
#include "core/event_center.h"
#include "fighter/balance_manager.h"
#include "fighter/character_controller.h"
#include "fighter/create_player_single.h"
#include "fighter/role_game.h"
#include "fighter/my_joystick_pack.h"
#include "frontend/text_timer.h"
#include "ai/ai_manager.h"
#include "match/camera_follow_player.h"
#include "match/checkpoint.h"
#include "match/follow_object.h"
#include "match/level_content.h"
#include "match/level_manager_single.h"
#include "match/ltem_object.h"
#include "match/player_range_activity.h"
#include "platform/input/input.h"
#include "platform/input/joystick.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/primitive_object.h"
#include "platform/render/text_mesh.h"
#include "platform/time.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_image.h"
namespace Content {
namespace {

using namespace Kit;

constexpr float kSeaLevel = -14;  // far under the play area (whose floor is 3 m below the stage)
constexpr float kWallThickness = 1;
constexpr float kRopeLine = 6.9f;  // the ring's posts and ropes, just inside its floor's edge (7)

// Keeps the on-screen stick's touch area on its drawn pad and moves the knob with the value.
class StickPad : public Component {
 public:
  Ref<Joystick> joystick;
  Ref<RectTransform> knob;

  void Update() override {
    auto* rt = GetComponent<RectTransform>();
    if (!joystick || !rt) return;
    const PixelRect r = rt->ScreenRect();
    const Vector2 centreTopLeft(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    joystick->SetArea(Input::FromTopLeft(centreTopLeft), r.width * 0.5f);
    if (knob) knob->anchoredPosition = joystick->Value() * (rt->sizeDelta.x * 0.3f);
  }
};

// Keyboard play: J strikes while held, Space jumps, K fires the skill.
class KeyControls : public Component {
 public:
  Ref<AttackControlSingle> attack;
  Ref<JumpingControlSingle> jumping;
  Ref<SkillsControlSingle> skills;

  void Update() override {
    if (attack) {
      if (Input::GetKeyDown(KeyCode::J)) attack->Attack(true);
      if (Input::GetKeyUp(KeyCode::J)) attack->Attack(false);
    }
    if (jumping && Input::GetKeyDown(KeyCode::Space)) jumping->Jumping();
    if (skills && Input::GetKeyDown(KeyCode::K)) skills->Skills();
  }
};

// The view-switch label shows only while its button is usable.
class ShowWithButton : public Component {
 public:
  Ref<Button> button;
  Ref<GameObject> label;
  void Update() override {
    if (button && label) label->SetActive(button->enabled());
  }
};

// Starts the crown-camera count-down once the crown has someone to trail.
class CrownWatch : public Component {
 public:
  Ref<GameObject> crown;
  Ref<GameObject> timer;
  void Update() override {
    if (!crown || !timer || timer->activeSelf()) return;
    auto* follow = crown->GetComponent<FollowObject>();
    if (follow && follow->enabled() && follow->followObject) timer->SetActive(true);
  }
};

// Removes a prop that left the play area and builds its template anew at the prop's spawn point.
class PropRenewal : public Component {
 public:
  Vector3 spawn{0, 3, 0};

  void Awake() override {
    EventCenter::AddListener(EventTypes::DestroyNetworkObjects, CallBack<std::vector<GameObject*>>::Of(this, &PropRenewal::OnDestroyObjects));
    EventCenter::AddListener(EventTypes::InitializeNetworkObjects, CallBack<std::vector<Prefab>>::Of(this, &PropRenewal::OnCreateObjects));
  }
  void OnDestroy() override {
    if (EventCenter::HasEntry(EventTypes::DestroyNetworkObjects))
      EventCenter::RemoveListener(EventTypes::DestroyNetworkObjects, CallBack<std::vector<GameObject*>>::Of(this, &PropRenewal::OnDestroyObjects));
    if (EventCenter::HasEntry(EventTypes::InitializeNetworkObjects))
      EventCenter::RemoveListener(EventTypes::InitializeNetworkObjects, CallBack<std::vector<Prefab>>::Of(this, &PropRenewal::OnCreateObjects));
  }
  void OnDestroyObjects(std::vector<GameObject*> objects) {
    for (GameObject* go : objects)
      if (go) Destroy(go);
  }
  void OnCreateObjects(std::vector<Prefab> templates) {
    for (const Prefab& p : templates) Instantiate(p, spawn);
  }
  bool WantsUpdate() const override { return false; }
};

// The trunk of a fighter root's chosen rig, if it has one yet.
GameObject* TrunkOf(GameObject* root) {
  auto* assembly = root ? root->GetComponent<CreatePlayerSingle>() : nullptr;
  GameObject* rig = assembly ? assembly->GetGamePlayer() : nullptr;
  auto* role = rig ? rig->GetComponent<RoleGame>() : nullptr;
  return role ? role->body.Get() : nullptr;
}

// A name tag rides above its fighter's head and goes away once the fighter is out.
class NameTagFollow : public Component {
 public:
  Ref<GameObject> fighter;  // the fighter root
  float height = 1.35f;     // above the trunk, clear of hats and plumes

  void LateUpdate() override {
    auto* label = GetComponent<TextMesh>();
    if (!label) return;
    GameObject* root = fighter.Get();
    auto* volume = root ? root->GetComponent<VolumeControlSingle>() : nullptr;
    GameObject* trunk = TrunkOf(root);
    const bool show = trunk && volume && volume->ifSurvival;
    label->SetEnabled(show);
    if (show) transform()->SetPosition(trunk->transform()->position() + Vector3(0, height, 0));
  }
};

// Shown for a moment once switched on (the spawn marks while the fighters are introduced).
class ShowBriefly : public Component {
 public:
  float seconds = 2.5f;

  void OnEnable() override { shown_ = 0; }
  void Update() override {
    shown_ += Time::deltaTime;
    if (shown_ >= seconds) gameObject()->SetActive(false);
  }

 private:
  float shown_ = 0;
};

// The countdown fades by its text colour alone; its outline fades along (faster), so a fading
// number turns paler instead of turning into a dark blot.
class OutlineFollowsFade : public Component {
 public:
  Ref<Text> text;
  float fullAlpha = 0.9f;     // the text's alpha when a number appears
  float outlineAlpha = 0.8f;  // the outline's alpha then

  void LateUpdate() override {
    Text* t = text.Get();
    if (!t) return;
    const float k = std::clamp(t->color.a / fullAlpha, 0.f, 1.f);
    t->outlineColor.a = outlineAlpha * k * k;
  }
};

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

struct Arena {
  std::vector<Vector3> spawns;  // the player's first
  Vector3 areaCentre{0};
  Vector3 areaSize{20};
  Vector3 cameraCentre{0};
  Vector3 timerPosition{0, 3.6f, 8.5f};
  Vector3 crownHome{0, 4, 0};
};

// The sea far below a stage: whoever falls out lands there (dead already) instead of falling
// for ever, so the camera that follows a fallen fighter comes to rest. It also gives the view
// below the horizon a colour.
void Sea(Scene& s) {
  auto water = Paint("Sea", Color(0.18f, 0.46f, 0.66f), 0.7f);
  Block(s, "Sea", PrimitiveType::Plane, {0, kSeaLevel, 0}, {40, 1, 40}, water);
}

Arena Ring(Scene& s) {
  auto mat = Paint("RingMat", Color(0.86f, 0.3f, 0.26f), 0.25f);
  GameObject* floor = Block(s, "Floor", PrimitiveType::Cube, {0, -0.5f, 0}, {14, 1, 14}, mat);
  floor->tag = "Floor";
  Block(s, "RingApron", PrimitiveType::Cube, {0, -0.55f, 0}, {14.6f, 0.9f, 14.6f}, Paint("Apron", kPaper, 0.2f), false);
  Block(s, "Pedestal", PrimitiveType::Cylinder, {0, -7.5f, 0}, {9, 6.5f, 9}, Paint("Stone", Color(0.36f, 0.38f, 0.44f)),
        false);
  auto post = Paint("Post", Color(0.95f, 0.95f, 0.97f), 0.6f);
  for (float x : {-kRopeLine, kRopeLine})
    for (float z : {-kRopeLine, kRopeLine})
      Block(s, "Post", PrimitiveType::Cylinder, {x, 0.7f, z}, {0.35f, 0.7f, 0.35f}, post);
  // Three ropes between the posts hold a walking fighter in; one that is knocked down can still
  // slide out under the lowest or be thrown over the top. What holds is a thick wall behind
  // them at trunk height: a walking trunk is moved by its transform and would pass through a
  // thin rope, and a body lying on the floor passes under the wall. The ropes run along the
  // floor's edge, so whoever gets out has nothing left to stand on.
  auto rope = Paint("RingRope", Color(0.2f, 0.36f, 0.85f), 0.4f);
  for (float h : {0.35f, 0.7f, 1.05f})
    for (float side : {-kRopeLine, kRopeLine}) {
      Block(s, "RingRope", PrimitiveType::Cube, {side, h, 0}, {0.09f, 0.09f, 2 * kRopeLine}, rope, false);
      Block(s, "RingRope", PrimitiveType::Cube, {0, h, side}, {2 * kRopeLine, 0.09f, 0.09f}, rope, false);
    }
  constexpr float kRingWall = 0.9f;  // thick, yet short of a trunk put beyond the edge
  for (float sign : {-1.f, 1.f}) {
    const float at = sign * (kRopeLine + kRingWall * 0.5f);
    Wall(s, {at, 0.85f, 0}, {kRingWall, 0.7f, 2 * kRopeLine + 2 * kRingWall});
    Wall(s, {0, 0.85f, at}, {2 * kRopeLine + 2 * kRingWall, 0.7f, kRingWall});
  }
  Sea(s);
  Arena a;
  a.spawns = {{-4, 0.05f, -4}, {4, 0.05f, 4}, {4, 0.05f, -4}, {-4, 0.05f, 4}};
  a.areaCentre = {0, 12, 0};
  a.areaSize = {18, 30, 18};  // bottom 3 m under the floor, 2 m beyond the edges
  return a;
}

Arena Islands(Scene& s) {
  auto grass = Paint("Grass", Color(0.46f, 0.72f, 0.4f), 0.1f);
  auto rock = Paint("Rock", Color(0.52f, 0.47f, 0.42f), 0.15f);
  auto hedge = Paint("Hedge", Color(0.24f, 0.5f, 0.26f), 0.05f);
  for (float x : {-7.f, 7.f}) {
    GameObject* island = Block(s, "Floor", PrimitiveType::Cube, {x, -0.5f, 0}, {9, 1, 9}, grass);
    island->tag = "Floor";
    Block(s, "Cliff", PrimitiveType::Cylinder, {x, (kSeaLevel - 0.8f) * 0.5f, 0}, {7.5f, (-0.8f - kSeaLevel) * 0.5f, 7.5f},
          rock, false);
    // Hedges along the outer edges keep wanderers on the island (with a wall behind, as round
    // the ring); the edges facing the other island stay open.
    const float sign = x > 0 ? 1.f : -1.f;
    Block(s, "Hedge", PrimitiveType::Cube, {x + sign * 4.25f, 0.35f, 0}, {0.5f, 0.7f, 9}, hedge, false);
    Wall(s, {x + sign * (4 + kWallThickness * 0.5f), 0.6f, 0}, {kWallThickness, 1.2f, 9});
    for (float z : {-1.f, 1.f}) {
      Block(s, "Hedge", PrimitiveType::Cube, {x, 0.35f, z * 4.25f}, {9, 0.7f, 0.5f}, hedge, false);
      Wall(s, {x, 0.6f, z * (4 + kWallThickness * 0.5f)}, {9, 1.2f, kWallThickness});
    }
  }
  GameObject* bridge = Block(s, "Floor", PrimitiveType::Cube, {0, -0.3f, 0}, {5.2f, 0.6f, 2.2f},
                             Paint("Planks", Color(0.72f, 0.55f, 0.36f), 0.1f));
  bridge->tag = "Floor";
  // The bridge's hand rails hold: nobody walks through them, a hard knock still goes over.
  auto rail = Paint("Rail", Color(0.5f, 0.36f, 0.22f));
  for (float z : {-1.05f, 1.05f}) {
    for (float h : {0.5f, 0.95f}) Block(s, "Rail", PrimitiveType::Cube, {0, h, z}, {5.2f, 0.08f, 0.08f}, rail, false);
    for (float x : {-2.5f, 0.f, 2.5f})
      Block(s, "RailPost", PrimitiveType::Cube, {x, 0.5f, z}, {0.12f, 1, 0.12f}, rail, false);
    // From the rails outwards and down past the planks, so no foot slips between wall and
    // bridge; it stops short of a trunk that is already beyond them.
    Wall(s, {0, 0.3f, z > 0 ? 1.35f : -1.35f}, {5.2f, 1.8f, 0.7f});
  }
  Sea(s);
  Block(s, "Mound", PrimitiveType::Cube, {-8.5f, 0.25f, 2.5f}, {2, 0.5f, 2}, rock);
  Instantiate(CratePrefab(), {7.5f, 0.6f, 2.5f});
  Arena a;
  a.spawns = {{-9, 0.05f, -2}, {9, 0.05f, 2}, {5, 0.05f, -2}, {-5, 0.05f, 2}};
  a.areaCentre = {0, 12, 0};
  a.areaSize = {28, 30, 14};
  a.timerPosition = {0, 3.6f, 6.5f};
  a.crownHome = {0, 4, 0};
  return a;
}

GameObject* PlayArea(Scene& s, const Arena& a) {
  GameObject* area = s.CreateGameObject("PlayArea");
  area->transform()->SetPosition(a.areaCentre);
  auto* box = area->AddComponent<BoxCollider>();
  box->size = a.areaSize;
  box->isTrigger = true;
  // A standing fighter's body is "PlayerBody"; a knocked-down or dead one's is "Die". Both must
  // end dead when they leave, so the volume watches both.
  GameObject* templates = s.CreateGameObject("ItemTemplates");
  auto* crate = templates->AddComponent<LtemObject>();
  crate->key = "Crate";
  crate->GamePrefab = CratePrefab();
  templates->SetActive(false);
  auto* standing = area->AddComponent<PlayerRangeActivity>();
  standing->playerTag = "PlayerBody";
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
};

StageUi BuildStageUi(Scene& s, GameObject* player) {
  StageUi ui;
  GameObject* canvas = UiCanvas(s, "StageCanvas");
  GameObject* hint = UiRect("Countdown", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 80}, {900, 260});
  ui.countdown = Label(hint, "", 200, Color(1, 0.92f, 0.3f, 0.9f), TextAnchor::MiddleCenter, true);
  ui.countdown->outline = true;
  ui.countdown->outlineWidth = 6;
  ui.countdown->outlineColor = Color(0.4f, 0.16f, 0, 0.8f);
  hint->AddComponent<OutlineFollowsFade>()->text = ui.countdown;

  GameObject* status = UiRect("Status", canvas, {0, 1}, {0, 1}, {40, -30}, {700, 60});
  ui.status = Label(status, "", 34, kPaper, TextAnchor::MiddleLeft, true);
  ui.status->outline = true;

  GameObject* crownTimer = UiRect("CrownTimer", canvas, {1, 1}, {1, 1}, {-40, -30}, {400, 70});
  Text* crownText = Label(crownTimer, "", 44, kAccent, TextAnchor::MiddleRight, true);
  crownText->outline = true;
  auto* timer = crownTimer->AddComponent<TextTimer>();
  timer->text = crownText;
  timer->time = 3;
  crownTimer->SetActive(false);
  ui.crownTimer = crownTimer;

  // The view switch, usable once the player's fighter is out.
  ButtonParts sw = MakeButton("Switch", canvas, "", {1, 1}, {-150, -150}, {220, 80}, 32);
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

  if (!player) return ui;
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

  // Strike, jump and skill buttons, bottom right.
  ButtonParts attack = MakeButton("AttackButton", canvas, "出拳", {1, 0}, {-220, 200}, {220, 220}, 52,
                                  Color(0.86f, 0.27f, 0.22f), Color(0.97f, 0.4f, 0.3f));
  attack.button->onClick.RemoveAllListeners();
  attack.go->AddComponent<ButtonAttackSingle>()->attackSingle = player->GetComponent<AttackControlSingle>();
  ButtonParts jump = MakeButton("JumpButton", canvas, "跳跃", {1, 0}, {-470, 130}, {170, 170}, 40);
  Ref<JumpingControlSingle> jumping = player->GetComponent<JumpingControlSingle>();
  jump.button->onClick.AddListener([jumping] {
    if (jumping) jumping->Jumping();
  });
  ButtonParts skill = MakeButton("SkillButton", canvas, "技能", {1, 0}, {-300, 420}, {170, 170}, 40,
                                 Color(0.5f, 0.3f, 0.78f), Color(0.64f, 0.45f, 0.92f));
  Ref<SkillsControlSingle> skills = player->GetComponent<SkillsControlSingle>();
  skill.button->onClick.AddListener([skills] {
    if (skills) skills->Skills();
  });
  auto* keys = canvas->AddComponent<KeyControls>();
  keys->attack = player->GetComponent<AttackControlSingle>();
  keys->jumping = jumping;
  keys->skills = skills;
  GameObject* help = UiRect("Help", canvas, {0.5f, 0}, {0.5f, 0}, {0, 20}, {1200, 44});
  Label(help, "WASD 移动   J 出拳   空格 跳跃   K 技能", 28, Color(1, 1, 1, 0.75f))->outline = true;
  return ui;
}

void BuildStage(Scene& s, Arena (*arenaBuilder)(Scene&), void (*placeProps)(Scene&, GameObject*),
                const char* title) {
  Sky(s, 0.45f);
  EventSystemObject(s);
  SaveObjectHolder(s);
  AudioManagerObject(s);
  MusicObject(s);
  const Arena arena = arenaBuilder(s);
  PlayArea(s, arena);
  s.CreateGameObject("Checkpoint")->AddComponent<Checkpoint>()->checkpointType = CheckpointType::Challenge;

  // The sun, and the floodlights that come on as the level opens.
  GameObject* light = s.CreateGameObject("Light");
  light->transform()->SetEulerAngles({52, 35, 0});
  light->AddComponent<Light>()->intensity = 1.1f;
  auto glow = Paint("Floodlight", Color(1, 0.95f, 0.75f), 0.8f);
  glow->emissionColor = Color(1, 0.9f, 0.6f);
  for (float x : {-1.f, 1.f}) {
    GameObject* lamp = Block(s, "Floodlight", PrimitiveType::Sphere, {x * 11, 7, 10}, Vector3(0.9f), glow, false,
                             light->transform());
    lamp->SetActive(false);
  }

  // Fighters: the player's first, then three AI fighters.
  std::vector<GameObject*> roots;
  for (size_t i = 0; i < arena.spawns.size(); ++i) {
    GameObject* root = SpawnFighterRoot(s, i == 0, arena.spawns[i]);
    root->name = i == 0 ? "Player1" : "AI" + std::to_string(i);
    roots.push_back(root);
  }
  if (placeProps && !roots.empty()) placeProps(s, roots.front());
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
    t->text = i == 0 ? "玩家" : "电脑" + std::to_string(i);
    t->characterSize = i == 0 ? 0.36f : 0.3f;
    t->color = i == 0 ? kAccent : kPaper;
    tag->AddComponent<NameTagFollow>()->fighter = roots[i];
    tag->SetActive(false);
    GameObject* mark = Block(s, "SpawnRing", PrimitiveType::Cylinder, arena.spawns[i] + Vector3(0, -0.03f, 0),
                             {1.4f, 0.01f, 1.4f}, Paint("Ring", i == 0 ? kAccent : Color(0.85f, 0.88f, 0.95f)), false,
                             role->transform());
    mark->AddComponent<ShowBriefly>()->seconds = 2;
    mark->SetActive(false);
  }

  // The camera waits over the arena until the player's fighter is assembled; it starts wide and
  // zooms in as the level opens.
  BuildCameraRig(s, arena.cameraCentre);
  if (GameObject* cameraObject = GameObject::Find("MainCamera"))
    if (auto* camera = cameraObject->GetComponent<Camera>()) camera->fieldOfView = 75;

  GameObject* timer = s.CreateGameObject("Timer");
  timer->transform()->SetPosition(arena.timerPosition);
  auto* clock = timer->AddComponent<TextMesh>();
  clock->text = "00:70";
  clock->characterSize = 1.0f;  // a scoreboard over the far side, not a banner across the screen
  clock->color = Color(1, 0.95f, 0.8f);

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

  StageUi ui = BuildStageUi(s, roots.front());
  if (auto* volume = roots.front()->GetComponent<VolumeControlSingle>()) volume->text = ui.status;
  GameObject* stageName = UiRect("StageName", ui.status->gameObject(), {0, 0}, {0, 1}, {0, -10}, {700, 50});
  Label(stageName, title, 30, Color(1, 1, 1, 0.8f), TextAnchor::MiddleLeft)->outline = true;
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

}  // namespace

void RegisterStageScenes() {
  SceneManager::Register("ChallengeSingle1", [](Scene& s) { BuildStage(s, Ring, Props::PlaceRingProps, "挑战一 · 擂台"); });
  SceneManager::Register("ChallengeSingle2", [](Scene& s) { BuildStage(s, Islands, Props::PlaceIslandsProps, "挑战二 · 双岛"); });
}

void RegisterGameScenes() {
  RegisterLobbyScene();
  RegisterLoadingScene();
  RegisterStageScenes();
}

}  // namespace Content

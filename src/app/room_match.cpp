// ragbrawl --room-match: one match of a --serve room in a process of its own. The room writes
// seats, commands and ticks on stdin; this runs the stage with the game's own builders (the seats
// the room gave before the first tick, AI fighters for the other spawn points) one tick per Tick
// frame, writes a snapshot every second tick, and when the stage is left its summary, then ends.
// A process a match keeps the engine's process-wide state to one match, and a match that fails
// takes no other room with it.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/autopilot.h"
#include "app/fighter_report.h"
#include "app/match_log.h"
#include "app/prop_bodies.h"
#include "combat/volume_control_single.h"
#include "fighter/create_player_single.h"
#include "frontend/stage_hud.h"
#include "fighter/role_game.h"
#include "fighter/seats.h"
#include "match/camera_framing.h"
#include "match/camera_size.h"
#include "match/crown_fade.h"
#include "match/follow_object.h"
#include "match/game_network.h"
#include "match/name_tag_follow.h"
#include "match/name_tag_layout.h"
#include "match/ride_with_camera.h"
#include "mechanisms/clay_deformation.h"
#include "online/match_pipe.h"
#include "online/process_match.h"
#include "online/snapshot.h"
#include "platform/audio/audio_system.h"
#include "platform/data_folder.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/net/net.h"
#include "platform/game_object.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/telemetry.h"
#include "platform/time.h"
#include "platform/render/text_mesh.h"
#include "platform/transform.h"

namespace {
using namespace Online;

struct SeatInput {
  bool present = false;  // the seat has a fighter in this match (given before it started)
  bool human = false;    // its human is there (else the autopilot plays it)
  uint8_t kind = 0;
  FighterCommand last;     // stick and strike repeat while no command comes
  bool jump = false, skill = false;  // presses since the last tick, each counted once
};

struct MatchState {
  SeatInput seats[kMaxSeats];
  std::string stage;
  unsigned long long seed = 1;
  bool started = false, over = false;
  bool hideShown = true;
  int roomSeat[kMaxSeats] = {-1, -1, -1, -1};  // by the match's seat: the room's
  std::map<std::string, uint8_t> ids;  // fighter root names, numbered as they appear
  std::map<std::string, int> seatOf;   // fighter root names of the humans' fighters: room seats
  size_t eventsSent = 0;
  uint32_t snapshots = 0;
  struct Prop {
    Ref<GameObject> go;
    uint8_t id = 0;
    Vector3 size{1};
    size_t dentsSent = 0;  // of its clay's dents
    uint8_t look = 0;
  };
  std::vector<Prop> props;  // ids for as long as a prop lives
  uint8_t nextPropId = 0;
  std::vector<uint8_t> out;
  long long shownLoads = -1;          // the scene load and component epoch of the last HideShown
  unsigned long long shownEpoch = 0;
  long long shownTick = 0;
};

MatchState* g_state = nullptr;

uint8_t IdOf(MatchState& m, const std::string& name) {
  auto it = m.ids.find(name);
  if (it != m.ids.end()) return it->second;
  if (m.ids.size() >= 250) return 0xff;
  const uint8_t id = static_cast<uint8_t>(m.ids.size());
  m.ids.emplace(name, id);
  return id;
}

// The seats' commands: what the room received since the last tick, else the last stick and
// strike; a seat whose human dropped is played by the autopilot until they are back.
bool RoomSource(int seat, uint32_t tick, FighterCommand& out) {
  if (!g_state || seat < 0 || seat >= kMaxSeats || g_state->roomSeat[seat] < 0) return false;
  SeatInput& s = g_state->seats[g_state->roomSeat[seat]];
  if (!s.human) return AutopilotCommand(seat, tick, out);
  out = s.last;
  out.tick = tick;
  out.jump = s.jump;
  out.skill = s.skill;
  s.jump = s.skill = false;
  return true;
}

void StartStage(MatchState& m) {
  MatchSetup setup;
  setup.stage = m.stage;
  setup.seed = m.seed;
  // The match's seats close up the room's gaps (seats 1 and 3 play as the match's 1 and 2).
  for (int i = 0; i < kMaxSeats; ++i)
    if (m.seats[i].present) {
      m.roomSeat[setup.seats.size()] = i;
      setup.seats.push_back({m.seats[i].kind, false, "auto"});
    }
  MatchSetup::SetPending(setup);
  m.started = true;
  if (!SceneManager::LoadSceneNow(m.stage)) Debug::Log("room match: no stage " + m.stage);
}

Quaternion RotationIn(Transform* t, Transform* parent) {
  return parent ? Math::Inverse(parent->rotation()) * t->rotation() : t->rotation();
}

// The moving bodies of the stage by stable ids; a stage built anew numbers its props from 0
// again, as a client numbers the ones it built.
void TakeProps(MatchState& m, Snapshot& s) {
  std::erase_if(m.props, [](const MatchState::Prop& p) { return !p.go; });
  if (m.props.empty()) m.nextPropId = 0;
  for (GameObject* go : PropBodies()) {
    auto it = std::find_if(m.props.begin(), m.props.end(), [go](const MatchState::Prop& p) { return p.go == go; });
    if (it == m.props.end()) {
      if (m.props.size() >= SnapshotCodec::kMaxProps) continue;
      while (std::any_of(m.props.begin(), m.props.end(), [&m](const MatchState::Prop& p) { return p.id == m.nextPropId; }))
        ++m.nextPropId;
      it = m.props.insert(m.props.end(), {Ref<GameObject>(go), m.nextPropId++, PropSize(go), 0, PropLookOf(go)});
    }
    Transform* t = go->transform();
    s.props.push_back({it->id, it->size, {t->position(), t->rotation()}, it->look});
  }
}

// What the stage's scoreboard shows ("00:70" down to "00:1"), in seconds; 0 without one.
float ScoreboardSeconds() {
  GameObject* timer = GameObject::Find("Timer");
  auto* clock = timer ? timer->GetComponent<TextMesh>() : nullptr;
  if (!clock) return 0;
  const auto colon = clock->text.find(':');
  return colon == std::string::npos ? 0 : std::strtof(clock->text.c_str() + colon + 1, nullptr);
}

void WriteSnapshot(MatchState& m) {
  Snapshot s;
  s.id = ++m.snapshots;  // the codec reads no snapshot 0; the room numbers its own
  s.tick = static_cast<uint32_t>(Engine::ticks());
  s.timer = ScoreboardSeconds();
  s.level = static_cast<uint8_t>(StoredSettings::GetInt("LevelInt"));
  for (GameObject* root : GameObject::FindGameObjectsWithTag("Player")) {
    if (s.fighters.size() >= SnapshotCodec::kMaxFighters) break;
    FighterSnapshot f;
    f.id = IdOf(m, root->name);
    const int seat = Seats::SeatOf(root);
    if (seat >= 0 && seat < kMaxSeats && m.roomSeat[seat] >= 0) {
      f.seat = static_cast<uint8_t>(m.roomSeat[seat]);
      m.seatOf[root->name] = m.roomSeat[seat];
    }
    if (auto* v = root->GetComponent<VolumeControlSingle>()) {
      f.alive = v->ifSurvival;
      f.health = static_cast<uint8_t>(std::clamp(static_cast<int>(v->Volume() + 0.5f), 0, 15));
    }
    auto* assembly = root->GetComponent<CreatePlayerSingle>();
    GameObject* rig = assembly ? assembly->GetGamePlayer() : nullptr;
    auto* role = rig ? rig->GetComponent<RoleGame>() : nullptr;
    if (role && role->body) {
      f.down = role->body->tag == "Die";  // a knock-down retags the rig until it stands again
      f.kind = static_cast<uint8_t>(role->roleType);
      Transform* trunk = role->body->transform();
      f.trunk = {trunk->position(), trunk->rotation()};
      for (const Ref<GameObject>& part : role->roleParts) {
        if (!part || part.Get() == role->body.Get() || f.joints.size() >= SnapshotCodec::kMaxJoints) continue;
        Transform* t = part->transform();
        f.joints.push_back(RotationIn(t, t->parent()));
      }
      // The arms after the parts: a strike is seen in them.
      for (const Ref<GameObject>& arm : {role->leftArm, role->leftForeArm, role->rightArm, role->rightForeArm})
        if (arm) f.joints.push_back(RotationIn(arm->transform(), arm->transform()->parent()));
    }
    s.fighters.push_back(std::move(f));
  }
  // The crown: the fighter whose part it follows.
  if (GameObject* crown = GameObject::Find("Crown"))
    if (auto* follow = crown->GetComponent<FollowObject>(); follow && follow->enabled() && follow->followObject) {
      const std::string owner = follow->followObject->transform()->root()->gameObject()->name;
      for (size_t i = 0; i < s.fighters.size(); ++i)
        if (s.fighters[i].id == IdOf(m, owner)) s.crown = static_cast<int8_t>(i);
    }
  TakeProps(m, s);
  const auto& events = Telemetry::Events();
  const auto names = SceneManager::Names();
  // More than a snapshot holds wait for the next one.
  for (; m.eventsSent < events.size() && s.events.size() < SnapshotCodec::kMaxEvents; ++m.eventsSent) {
    const TelemetryEvent& e = events[m.eventsSent];
    // The floodlights' moment is one step of the opening, the only one a client shows.
    const bool lights = e.type == "startAnimation" && e.detail == "lights on";
    const uint8_t code = MatchPipe::EventCode(lights ? "lightsOn" : e.type);
    if (!code) continue;
    MatchEvent me;
    me.type = code;
    me.tick = s.tick;
    if (e.type == "sceneLoad") {
      const auto at = std::find(names.begin(), names.end(), e.subject);
      me.value = static_cast<uint16_t>(at - names.begin());
    } else if (e.type == "timer") {
      me.value = e.detail == "time up";  // else started
    } else if (!e.subject.empty() && (e.type == "death" || e.type == "crown" || e.type == "knockDown" ||
                                      e.type == "level" || e.type == "outOfBounds" || e.type == "skill")) {
      me.fighter = IdOf(m, e.subject);
      // Who struck, when a fighter did: its id + 1, so a 0 says nobody (as rooms before it sent).
      if (e.type == "knockDown")
        if (const auto by = m.ids.find(e.detail); by != m.ids.end()) me.value = static_cast<uint16_t>(by->second + 1);
    }
    s.events.push_back(me);
  }
  // The clay's dents (DentReplay's form), once the events before them are out: a dent belongs
  // to the level loaded last.
  for (MatchState::Prop& p : m.props) {
    auto* clay = m.eventsSent == events.size() && p.go ? p.go->GetComponent<ClayDeformation>() : nullptr;
    for (; clay && p.dentsSent < clay->dents.size() && s.events.size() < SnapshotCodec::kMaxEvents; ++p.dentsSent) {
      const ClayDeformation::Dent& d = clay->dents[p.dentsSent];
      MatchEvent me;
      me.type = MatchPipe::EventCode("dent");
      me.tick = s.tick;
      me.fighter = p.id;
      me.value = static_cast<uint16_t>(std::clamp(std::lround(d.force * DentReplay::kForceSteps), 0L, 65535L));
      me.position = d.point * DentReplay::kPointScale;
      s.events.push_back(me);
    }
  }
  const StageBounds bounds;
  const auto bytes = SnapshotCodec::Encode(SnapshotCodec::Quantise(s, bounds), nullptr);
  MatchPipe::Append(m.out, MatchPipe::Kind::Snapshot, bytes);
}

// The match's summary for the room: its record, the scene loads from the stage on, the fighters'
// ids, its deaths and champion (the crown's wearer; a match that went on to the next stage instead
// has none, and then its last level's winner) as ids, and the champion's room seat (-1: the AI's).
void WriteSummary(MatchState& m, const nlohmann::json& match) {
  auto loads = SceneManager::LoadHistory();
  if (!loads.empty() && loads.front() == "SandboxEmpty") loads.erase(loads.begin());  // the process's own
  nlohmann::json ids = nlohmann::json::object(), deaths = nlohmann::json::array();
  for (const auto& [name, id] : m.ids) ids[name] = id;
  std::string crown, lastWinner;
  for (const auto& e : match["events"]) {
    const std::string subject = e.value("subject", "");
    if (!m.ids.count(subject)) continue;
    if (e["type"] == "death") deaths.push_back(m.ids[subject]);
    if (e["type"] == "crown") crown = subject;
    if (e["type"] == "level") lastWinner = subject;
  }
  const std::string champion = crown.empty() ? lastWinner : crown;
  const auto seat = m.seatOf.find(champion);
  const GameNetwork::Role& role = GameNetwork::RunRole();
  const nlohmann::json j{{"match", match},
                         {"sceneLoads", loads},
                         {"fighterIds", ids},
                         {"deaths", deaths},
                         {"champion", champion.empty() ? nlohmann::json(nullptr) : nlohmann::json(m.ids[champion])},
                         {"championSeat", seat == m.seatOf.end() ? -1 : seat->second},
                         {"network", {{"ifServer", role.server}, {"serverhost", role.host}}}};
  const std::string text = j.dump();
  MatchPipe::Append(m.out, MatchPipe::Kind::Summary,
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool Flush(std::vector<uint8_t>& out) {
  size_t at = 0;
  while (at < out.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, out.data() + at, out.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  out.clear();
  return true;
}

// Nobody sees this process's frames: what only places things on a drawn frame (the camera's
// framing and zoom, the name tags, the HUD's layout, the crown's fading, the scoreboard riding
// with the lens) is switched off. The fight reads none of it; the sounds and events the clients
// hear (ImpactFx's among them) stay. Looked for again after each scene load, and when components
// have come since (a clone's name tag), at most twice a second.
bool ShownOnly(Component* c) {
  using GameObjectDetail::ComponentCast;
  return ComponentCast<CameraFraming>(c) || ComponentCast<CameraSize>(c) || ComponentCast<NameTagLayout>(c) ||
         ComponentCast<NameTagFollow>(c) || ComponentCast<CrownFade>(c) || ComponentCast<RideWithCamera>(c) ||
         ComponentCast<StageHud>(c);
}

void HideShown(MatchState& m) {
  const long long loads = SceneManager::LoadCount();
  const unsigned long long epoch = Scene::ComponentsEpoch();
  if (loads == m.shownLoads && (epoch == m.shownEpoch || Engine::ticks() - m.shownTick < 30)) return;
  m.shownLoads = loads;
  m.shownEpoch = epoch;
  m.shownTick = Engine::ticks();
  SceneDetail::ForEachLoadedObject([](GameObject* go) {
    for (const auto& c : go->components())
      if (c->enabled() && ShownOnly(c.get())) c->SetEnabled(false);
    return true;
  });
}

void OnTick(MatchState& m) {
  if (m.over) return;
  if (!m.started) StartStage(m);
  if (m.hideShown) HideShown(m);
  Engine::Advance(Engine::kTickSeconds);
  const nlohmann::json summaries = MatchLog::Summaries();
  if (summaries.empty()) {
    if (Engine::ticks() % 2 == 0) WriteSnapshot(m);
    return;
  }
  // The stage is left: every event up to here, then the summary, and the process is done.
  const size_t total = Telemetry::Events().size();
  do WriteSnapshot(m);
  while (m.eventsSent < total);
  WriteSummary(m, summaries.front());
  m.over = true;
}

void OnFrame(MatchState& m, MatchPipe::Kind kind, std::span<const uint8_t> b) {
  switch (kind) {
    case MatchPipe::Kind::Human:
      if (b.size() == 3 && b[0] < kMaxSeats) {
        SeatInput& s = m.seats[b[0]];
        s.human = b[1] != 0;
        if (!m.started && s.human) s.present = true, s.kind = b[2] % kKinds;
        s.last = {};
      }
      return;
    case MatchPipe::Kind::Command:
      if (b.size() == 4 && b[0] < kMaxSeats) {
        const WireCommand w{static_cast<int8_t>(b[1]), static_cast<int8_t>(b[2]), b[3]};
        SeatInput& s = m.seats[b[0]];
        s.last = w.ToCommand(0);
        s.jump |= s.last.jump;
        s.skill |= s.last.skill;
      }
      return;
    case MatchPipe::Kind::Tick: OnTick(m); return;
    default: return;
  }
}
}  // namespace

int RunRoomMatch(const AppOptions& o) {
  MatchState m;
  m.stage = o.scene.empty() ? "ChallengeSingle1" : o.scene;
  m.seed = o.seed;
  g_state = &m;
  // The room's server is this match's network host.
  GameNetwork::SetRunRole({true, true, net::HostPort(o.host, o.port)});
  Engine::Init({true, o.seed, o.dataDir});
  DataFolder::Resolve(o.dataDir);
  StoredSettings::Open(DataFolder::Path() / "settings.json");
  AudioSystem::Init(true);
  Telemetry::Clear();
  Telemetry::SetCounterOwner(FighterCounterOwner);
  MatchLog::Attach(false, nullptr);
  Seats::SetSource(RoomSource);
  Engine::onInput = [] { Seats::Tick(); };
  Engine::onFrameEnd = MatchLog::AfterTick;
  SceneManager::LoadSceneNow("SandboxEmpty");
  m.eventsSent = Telemetry::Events().size();  // the room's events start with its stage
  std::vector<uint8_t> in;
  uint8_t buf[1 << 14];
  int rc = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the room closed
    in.insert(in.end(), buf, buf + n);
    if (!MatchPipe::Take(in, [&m](MatchPipe::Kind k, std::span<const uint8_t> b) { OnFrame(m, k, b); })) {
      Debug::Log("room match: a frame of impossible length from the room");
      rc = 1;
      break;
    }
    if (!Flush(m.out) || m.over) break;
  }
  MatchLog::Detach();
  Engine::Shutdown();
  Seats::SetSource(nullptr);
  AudioSystem::Shutdown();
  StoredSettings::Close();
  g_state = nullptr;
  // However the room ended (its server may have been killed), the folder goes with this process.
  RemoveOwnMatchFolder(o.dataDir);
  return rc;
}

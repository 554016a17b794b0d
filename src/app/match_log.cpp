/*
 * Records a match from its start hook to the tick its stage is left, and feeds a stored replay
 * back through the seats. Attach installs the callbacks: a start opens the recording, seat
 * commands are added while a match is on, and AfterTick closes it and adds a summary.
 * BeginPlayback restores the recorded set-up, clock and commands before loading the stage, so with
 * Attach in force a playback is recorded and summarised along the same path. The state is
 * file-wide, so there is one match and one playback at a time.
 */
#include "app/match_log.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "fighter/seats.h"
#include "match/replay.h"
#include "match/replay_requests.h"
#include "platform/data_folder.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/telemetry.h"

namespace {

constexpr const char* kClockKey = "clock";  // the engine's time at the start, as the double's bits
constexpr const char* kDriverKey = "driver";

struct Running {
  bool on = false;
  std::string stage;
  unsigned long long seed = 0;
  long long startTick = 0;
  // Index into Telemetry::Events() at the start: with 40 events already logged, the summary reads
  // from index 40 on.
  size_t firstEvent = 0;
};

ReplayRecorder g_recorder;
Running g_match;
bool g_save = false;
MatchLog::Probe g_driver = nullptr;
MatchLog::Probe g_playbackProbe = nullptr;
nlohmann::json g_summaries = nlohmann::json::array();
std::optional<Replay> g_playback;
bool g_playbackDone = false;

// Writes the 64 bits as 16 hex digits, so the value comes back exactly, with no decimal rounding:
// 1.0 becomes 3ff0000000000000.
std::string Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, b);
  return text;
}

// Takes exactly 16 lowercase hex digits, as Bits writes them; on failure v is left untouched.
bool FromBits(const std::string& s, double& v) {
  if (s.size() != 16) return false;
  uint64_t b = 0;
  for (char c : s) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    // The first digit ends up highest: 3 then f gives 3, then 3 * 16 + 15 = 63.
    b = b << 4 | static_cast<uint64_t>(d);
  }
  std::memcpy(&v, &b, sizeof v);
  return true;
}

void OnMatchStart(const MatchSetup& setup) {
  ReplayHeader h;
  h.stage = setup.stage;
  h.seed = setup.seed;
  h.tickSeconds = Engine::kTickSeconds;
  h.startTick = Engine::ticks();
  h.startPhase = Engine::physicsPhase();
  // Kept because BeginPlayback puts it back before the stage loads.
  h.levelInt = StoredSettings::GetInt("LevelInt");
  h.extras.emplace_back(kClockKey, Bits(Engine::clockTime()));
  if (g_driver) h.extras.emplace_back(kDriverKey, "autopilot");
  for (size_t i = 0; i < setup.seats.size(); ++i)
    h.seats.push_back({static_cast<int>(i), "Player" + std::to_string(i + 1), setup.seats[i].kind, setup.seats[i].tapToStrike});
  g_recorder.Begin(std::move(h));
  g_match = Running{true, setup.stage, setup.seed, Engine::ticks(), Telemetry::Events().size()};
}

void FinishMatch() {
  g_match.on = false;
  Replay replay = g_recorder.End(Seats::tick());
  nlohmann::json events = nlohmann::json::array();
  const auto& all = Telemetry::Events();
  for (size_t i = g_match.firstEvent; i < all.size(); ++i) {
    nlohmann::json e{{"time", all[i].time}, {"type", all[i].type}};
    if (!all[i].subject.empty()) e["subject"] = all[i].subject;
    if (!all[i].detail.empty()) e["detail"] = all[i].detail;
    events.push_back(std::move(e));
  }
  g_summaries.push_back({{"stage", g_match.stage},
                         {"seed", g_match.seed},
                         {"startTick", g_match.startTick},
                         {"ticks", replay.finalTick},
                         {"events", std::move(events)}});
  // A match played back is summarised but not saved, or watching a replay would store it again.
  if (g_playback) {
    g_playbackDone = true;
    return;
  }
  if (!g_save) return;
  const ReplaySaveResult saved = SaveReplay(replay, DataFolder::Path());
  // A save can succeed and still carry a remark in why, which is logged with the file's name.
  if (!saved.ok) Debug::Log("Replay not saved: " + saved.why);
  else if (!saved.why.empty()) Debug::Log("Replay saved as " + saved.file.filename().string() + "; " + saved.why);
}

}  // namespace

namespace MatchLog {

void Attach(bool saveReplays, Probe driver) {
  // The result card's 保存回放: the match so far, named like the stored ones.
  ReplayRequests::SetCurrent([](std::string& name, std::string& bytes) {
    if (!g_match.on) return false;
    // Snapshot rather than End: the match is still on and its recording goes on.
    const Replay replay = g_recorder.Snapshot(Seats::tick());
    bytes = EncodeReplay(replay);
    name = "ragbrawl-" + replay.header.stage + "-" + std::to_string(replay.header.seed) + ".rbr";
    return true;
  });
  g_save = saveReplays;
  g_driver = driver;
  g_summaries = nlohmann::json::array();
  g_match = Running{};
  MatchSetup::SetOnStart(OnMatchStart);
  Seats::SetListener([](int seat, const FighterCommand& c) {
    if (g_match.on) g_recorder.Record(seat, c);
  });
}

// The summaries survive this, so a report can still read them; the next Attach clears them.
void Detach() {
  MatchSetup::SetOnStart(nullptr);
  Seats::SetListener(nullptr);
  ReplayRequests::SetCurrent(nullptr);
  EndPlayback();
}

void AfterTick() {
  if (!g_match.on) return;
  Scene* s = SceneManager::GetActiveScene();
  // No active scene also counts as having left the stage.
  if (!s || s->name() != g_match.stage) FinishMatch();
}

nlohmann::json Summaries() { return g_summaries; }

bool BeginPlayback(const Replay& replay, std::string& why, Probe autopilotProbe) {
  const ReplayHeader& h = replay.header;
  if (!SceneManager::Has(h.stage)) {
    why = "its stage \"" + h.stage + "\" is not in this game";
    return false;
  }
  double clock = 0;
  const std::string* bits = h.Extra(kClockKey);
  if (!bits || !FromBits(*bits, clock)) {
    why = "it does not say when its match started";
    return false;
  }
  MatchSetup setup;
  setup.stage = h.stage;
  setup.seed = h.seed;
  for (const ReplaySeat& s : h.seats) setup.seats.push_back({s.kind, s.tapToStrike, "auto"});
  MatchSetup::SetPending(setup);
  StoredSettings::SetInt("LevelInt", h.levelInt);
  g_playback = replay;
  g_playbackDone = false;
  const std::string* driver = h.Extra(kDriverKey);
  g_playbackProbe = driver && *driver == "autopilot" ? autopilotProbe : nullptr;
  Seats::SetSource([](int seat, uint32_t tick, FighterCommand& out) {
    // The callback captures nothing and reads the globals, so g_playback must stay set while the
    // source is installed.
    if (!g_playback) return false;
    if (g_playbackProbe) g_playbackProbe(seat, tick);
    out = g_playback->CommandAt(seat, tick);
    return true;
  });
  // Set before the load, so that the stage starts at the recorded tick, time and physics phase.
  Engine::SetClock(h.startTick, clock, h.startPhase);
  if (!SceneManager::LoadSceneNow(h.stage)) {
    why = "its stage \"" + h.stage + "\" did not load";
    EndPlayback();
    return false;
  }
  return true;
}

// With a finalTick of 600 the second test holds from tick 602. The flag outlives EndPlayback,
// until the next BeginPlayback clears it.
bool PlaybackDone() {
  // A recording that ends without leaving its stage (or a fight that went another way) stops at
  // its last tick all the same.
  return g_playbackDone || (g_playback && Seats::tick() > g_playback->finalTick + 1);
}

unsigned PlaybackTick() { return Seats::tick(); }
unsigned PlaybackLength() { return g_playback ? g_playback->finalTick : 0; }

void EndPlayback() {
  // Without a playback the seats' source belongs to someone else and is left alone.
  if (g_playback) Seats::SetSource(nullptr);
  g_playback.reset();
}

}  // namespace MatchLog

#pragma once
// The humans of a match. A match has up to four human seats, each with its own fighter root
// (seat 0 is the single player of the lobby's road); every other fighter is the AI's. Seats are
// filled as a stage builds its fighters and emptied when the next stage starts building.
//
// Input reaches a seat's fighter only as one FighterCommand a tick: Seats::Tick, at the start of
// each tick, asks each seat's source for the tick's command (the autopilot, a replay or the
// network), or else builds it from what the seat's devices fed in since the last tick (the stick
// is read now, presses are kept until a tick takes them), and applies it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fighter/fighter_command.h"
#include "platform/component.h"

class FighterCommandControl;
class Joystick;

// What one seat brings to a match.
struct SeatSetup {
  int kind = 0;              // RoleType
  bool tapToStrike = false;  // "轻点出拳" for this seat's strike
  // What plays it: "" the single player's touch controls, keys and pads; "keys-left" (WASD, F G
  // H), "keys-right" (arrows, , . /), "pad0" … "pad3" on a shared screen; "auto" a script, a
  // replay or the network (no device).
  std::string device;
};

// What a match needs to start: the stage, the seed of its fight and its human seats. The lobby
// (or a replay, or a room) sets it before loading the stage; the single player's road makes it
// from the stored settings when the stage is built without one.
struct MatchSetup {
  std::string stage;
  unsigned long long seed = 0;  // 0: leave the game's generator as it runs
  std::vector<SeatSetup> seats;

  static constexpr int kMaxSeats = 4;
  // Taken by the next stage that builds; cleared by it.
  static void SetPending(const MatchSetup& setup);
  static bool HasPending();
  static MatchSetup TakePending();
  // The running match's set-up (empty outside a stage).
  static const MatchSetup& Current();
  static void SetCurrent(const MatchSetup& setup);
  // Heard when a new match starts (its first level builds), after the seed is set: a replay
  // recorder takes the clock and the set-up here.
  static void SetOnStart(std::function<void(const MatchSetup&)> listener);
  static void NotifyStart(const MatchSetup& setup);
};

class Seats {
 public:
  Seats() = delete;
  using Source = std::function<bool(int seat, uint32_t tick, FighterCommand& out)>;
  using Listener = std::function<void(int seat, const FighterCommand& applied)>;

  // Empties the seats (a stage about to build its fighters); the match's tick count goes on.
  static void Clear();
  // A new match: its ticks count from 0.
  static void StartMatch();
  // The next free seat for this fighter; -1 when all four are taken.
  static int Add(FighterCommandControl* fighter);
  static int Count();
  static FighterCommandControl* Fighter(int seat);
  static GameObject* Root(int seat);
  // The seat of a fighter root, or -1 for the AI's.
  static int SeatOf(const GameObject* root);
  // Living human fighters (their VolumeControlSingle says so).
  static int Alive();

  // A source that decides a seat's commands instead of its devices (false: no command this
  // tick, the devices' one is used). One for all seats; cleared with Clear only when asked.
  static void SetSource(Source source);
  // Hears every applied command (a replay recorder, the network's echo).
  static void SetListener(Listener listener);

  // Devices feed these between ticks.
  static void SetStick(int seat, Joystick* stick);  // read at each tick
  static void SetStickValue(int seat, float x, float z);  // a seat without a Joystick
  static void StrikeDown(int seat, bool down);
  static void PressJump(int seat);
  static void PressSkill(int seat);

  // Once at the start of each tick, before its fixed steps.
  static void Tick();
  // Ticks since the match started.
  static uint32_t tick();

  // A knock-down or death of this fighter freezes (or frees) the stick: with one human, every
  // stick hears it as before; with more, only this fighter's own.
  static void SetStickFree(GameObject* root, bool free);
};

/*
 * Collects input for the human seats and hands each seated fighter one command per tick. Device
 * calls only record state in a seat's slot; Tick turns it into a command, unless the source
 * supplies one, applies it and reports the applied form to the listener. It also holds the pending
 * and current match set-ups. All of this is shared global state without locking, so calls must not
 * overlap across threads.
 */
#include "fighter/seats.h"

#include <array>

#include "combat/volume_control_single.h"
#include "core/event_center.h"
#include "fighter/fighter_command_control.h"
#include "fighter/my_joystick_pack.h"
#include "platform/game_object.h"
#include "platform/input/joystick.h"

namespace {

MatchSetup g_pending;
bool g_hasPending = false;
MatchSetup g_current;
std::function<void(const MatchSetup&)> g_onStart;

// What a seat's devices fed in since the last tick.
struct SeatDevices {
  Ref<FighterCommandControl> fighter;
  Ref<Joystick> stick;
  float stickX = 0, stickZ = 0;
  bool strike = false;
  bool struck = false;  // pressed since the last tick, even if let go again already
  bool jump = false;
  bool skill = false;
};

// Only the first g_count slots are in use; seats are numbered from 0 without gaps.
std::array<SeatDevices, MatchSetup::kMaxSeats> g_seats;
int g_count = 0;
uint32_t g_tick = 0;
Seats::Source g_source;
Seats::Listener g_listener;

bool InRange(int seat) { return seat >= 0 && seat < g_count; }

}  // namespace

void MatchSetup::SetPending(const MatchSetup& setup) {
  g_pending = setup;
  g_hasPending = true;
}
bool MatchSetup::HasPending() { return g_hasPending; }
// Moves the set-up out, so a second call without a new SetPending gets only what the move left;
// check HasPending first.
MatchSetup MatchSetup::TakePending() {
  g_hasPending = false;
  return std::move(g_pending);
}
const MatchSetup& MatchSetup::Current() { return g_current; }
void MatchSetup::SetCurrent(const MatchSetup& setup) { g_current = setup; }
void MatchSetup::SetOnStart(std::function<void(const MatchSetup&)> listener) { g_onStart = std::move(listener); }
void MatchSetup::NotifyStart(const MatchSetup& setup) {
  if (g_onStart) g_onStart(setup);
}

// Empties the seats but keeps the tick counter, the source and the listener.
void Seats::Clear() {
  g_seats = {};
  g_count = 0;
}

void Seats::StartMatch() { g_tick = 0; }

// Returns the new seat number, or -1 for a null fighter or when the seats are full.
int Seats::Add(FighterCommandControl* fighter) {
  if (!fighter || g_count >= MatchSetup::kMaxSeats) return -1;
  const int seat = g_count++;
  g_seats[static_cast<size_t>(seat)] = SeatDevices{};
  g_seats[static_cast<size_t>(seat)].fighter = fighter;
  fighter->seat = seat;
  return seat;
}

int Seats::Count() { return g_count; }

FighterCommandControl* Seats::Fighter(int seat) {
  return InRange(seat) ? g_seats[static_cast<size_t>(seat)].fighter.Get() : nullptr;
}

GameObject* Seats::Root(int seat) {
  FighterCommandControl* f = Fighter(seat);
  return f ? f->gameObject() : nullptr;
}

int Seats::SeatOf(const GameObject* root) {
  for (int i = 0; i < g_count; ++i)
    if (root && Root(i) == root) return i;
  return -1;
}

// Seats whose fighter is gone or has no volume control do not count.
int Seats::Alive() {
  int n = 0;
  for (int i = 0; i < g_count; ++i)
    if (GameObject* root = Root(i))
      if (auto* volume = root->GetComponent<VolumeControlSingle>(); volume && volume->ifSurvival) ++n;
  return n;
}

void Seats::SetSource(Source source) { g_source = std::move(source); }
void Seats::SetListener(Listener listener) { g_listener = std::move(listener); }

void Seats::SetStick(int seat, Joystick* stick) {
  if (InRange(seat)) g_seats[static_cast<size_t>(seat)].stick = stick;
}
void Seats::SetStickValue(int seat, float x, float z) {
  if (!InRange(seat)) return;
  g_seats[static_cast<size_t>(seat)].stickX = x;
  g_seats[static_cast<size_t>(seat)].stickZ = z;
}
void Seats::StrikeDown(int seat, bool down) {
  if (!InRange(seat)) return;
  g_seats[static_cast<size_t>(seat)].strike = down;
  // A press and release between two ticks leaves strike false but struck true: the next tick
  // strikes, and the one after releases.
  if (down) g_seats[static_cast<size_t>(seat)].struck = true;
}
void Seats::PressJump(int seat) {
  if (InRange(seat)) g_seats[static_cast<size_t>(seat)].jump = true;
}
void Seats::PressSkill(int seat) {
  if (InRange(seat)) g_seats[static_cast<size_t>(seat)].skill = true;
}

uint32_t Seats::tick() { return g_tick; }

void Seats::Tick() {
  for (int i = 0; i < g_count; ++i) {
    SeatDevices& d = g_seats[static_cast<size_t>(i)];
    FighterCommandControl* fighter = d.fighter.Get();
    if (!fighter) continue;
    FighterCommand c;
    c.tick = g_tick;
    if (!g_source || !g_source(i, g_tick, c)) {
      // The source may have written part of the command before declining, so the devices start
      // from a fresh one. An attached joystick takes precedence over the values from
      // SetStickValue.
      c = FighterCommand{};
      c.tick = g_tick;
      if (Joystick* stick = d.stick.Get()) {
        c.stickX = stick->Horizontal();
        c.stickZ = stick->Vertical();
      } else {
        c.stickX = d.stickX;
        c.stickZ = d.stickZ;
      }
      // A tap shorter than a tick still strikes for one tick.
      c.strike = d.strike || d.struck;
      c.jump = d.jump;
      c.skill = d.skill;
    }
    // Cleared even when the source supplied the command, so an old press cannot fire once the
    // devices take over again.
    d.jump = d.skill = d.struck = false;
    // Stamped again because the source could have changed the tick.
    c.tick = g_tick;
    fighter->Apply(c);
    if (g_listener) g_listener(i, fighter->current());
  }
  // Advances after the loop, so every seat's command in one round carries the same number.
  ++g_tick;
}

void Seats::SetStickFree(GameObject* root, bool free) {
  // With at most one seat the event reaches all its listeners; with more, only the given root's
  // own stick is switched, leaving the other seats alone.
  if (g_count <= 1) {
    EventCenter::Broadcast(EventTypes::IfJoystickPack, free);
    return;
  }
  if (auto* pack = root ? root->GetComponent<MyJoystickPack>() : nullptr) pack->OnJoystickPack(free);
}

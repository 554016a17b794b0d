#pragma once
#ifndef RAGBRAWL_PLATFORM_INTERNAL
#error "a platform-internal header: only the platform library, its tests and the benchmarks reach it"
#endif
// Enter / stay / leave of trigger volumes, kept per pair in a dense table.
//
// Trigger pairs never reach Bullet's narrow phase (nor its pair cache): each step the world asks,
// for every trigger, which colliders overlap it now (a box test against a table of the world's
// objects and their boxes at the poses after the step, then the exact shape test where the boxes
// overlap), and hands the answers here. Each trigger keeps the
// colliders it held at the last step as a list sorted by collider id, so that a step compares
// two sorted lists instead of looking every pair up.
//
// Order of the calls in a step, fixed:
//  1. enter and stay: triggers by collider id; for each trigger, the colliders inside by id;
//  2. (the world's contacts, enter and stay)
//  3. leave: in the same order as 1 (trigger id, then the other collider's id);
//  4. (the world's contact ends).
// A pair of two triggers belongs to the one with the lower id. Within a pair the collider with
// the lower id hears first, then the other.
#include <cstdint>
#include <functional>
#include <vector>

class Collider;

class TriggerQuery {
 public:
  enum Kind : std::uint8_t { kEnter = 0, kStay = 1, kExit = 2 };
  struct Event {
    Collider* a;  // the lower id
    Collider* b;
    Kind kind;
    bool sent;
    bool ended;  // a collider left the world meanwhile: the pair's leave went out at once
  };

  // This step's pairs: triggers (registered, in the world) sorted by collider id; find fills
  // the colliders overlapping triggers[i] now (any order, repeats allowed; never the trigger,
  // nor another trigger with a lower id). Replaces the events of the last step.
  void Collect(const std::vector<Collider*>& triggers,
               const std::function<void(size_t i, std::vector<Collider*>& hits)>& find);

  // The events of the last Collect, enter and stay first, then leaves (see the order above).
  std::vector<Event>& enterStay() { return enterStay_; }
  std::vector<Event>& leaves() { return leaves_; }

  // A collider leaves the world now: every pair holding it ends. Its enter and stay events of
  // this step are marked ended; leave events of pairs that held it, pending ones and those of
  // pairs still held, are appended to ended (the pending ones marked sent), for the caller to
  // send now while both colliders still exist.
  void EndPairsOf(const Collider* c, std::vector<Event>& ended);

  // Pairs held after the last Collect (for tests and figures).
  std::size_t pairCount() const;
  void Clear();

 private:
  struct Occupant {
    Collider* other;
    int id;
  };
  struct Slot {
    Collider* trigger;  // null once the trigger has left
    int id;
    std::vector<Occupant> inside;  // by id
  };
  std::vector<Slot> slots_;  // by trigger id
  std::vector<Slot> nextSlots_;
  std::vector<Collider*> hits_;
  std::vector<Occupant> found_, stays_, enters_;
  unsigned long long mark_ = 0;  // per trigger and step; see Collider::State::triggerMark
  std::vector<Event> enterStay_, leaves_;
};

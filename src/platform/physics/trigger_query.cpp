#include "trigger_query.h"

#include <algorithm>

#include "physics_internal.h"
#include "platform/physics/collider.h"

namespace {
TriggerQuery::Event MakeEvent(Collider* x, int xId, Collider* y, int yId, TriggerQuery::Kind kind) {
  return xId < yId ? TriggerQuery::Event{x, y, kind, false, false} : TriggerQuery::Event{y, x, kind, false, false};
}
}  // namespace

void TriggerQuery::Collect(const std::vector<Collider*>& triggers,
                           const std::function<void(size_t i, std::vector<Collider*>& hits)>& find) {
  enterStay_.clear();
  leaves_.clear();
  nextSlots_.clear();
  size_t old = 0;
  // Old slots and this step's triggers, both by id, walked together so that every event comes
  // in trigger id order.
  auto endSlot = [this](Slot& s) {
    if (s.trigger)
      for (const Occupant& o : s.inside) leaves_.push_back(MakeEvent(s.trigger, s.id, o.other, o.id, kExit));
  };
  for (size_t t = 0; t < triggers.size(); ++t) {
    Collider* trigger = triggers[t];
    const int id = trigger->colliderId();
    for (; old < slots_.size() && slots_[old].id < id; ++old) endSlot(slots_[old]);
    if (old < slots_.size() && slots_[old].id == id) {
      nextSlots_.push_back(std::move(slots_[old++]));
    } else {
      nextSlots_.push_back(Slot{nullptr, id, {}});
    }
    Slot& slot = nextSlots_.back();
    slot.trigger = trigger;

    hits_.clear();
    find(t, hits_);
    // No sort of the (many) hits: each is marked, the pairs held already are read in their id
    // order, and only the new ones (few) are sorted.
    const unsigned long long seen = ++mark_ << 1;  // among this trigger's hits
    const unsigned long long held = seen | 1;       // and held at the last step too
    for (Collider* c : hits_) {
      Collider::State* s = c->state();
      if (c == trigger || !s || s->triggerMark == seen || s->triggerMark == held) continue;
      s->triggerMark = seen;
    }
    stays_.clear();
    for (const Occupant& o : slot.inside) {
      Collider::State* s = o.other->state();
      if (s && s->triggerMark == seen) {
        s->triggerMark = held;
        stays_.push_back(o);
      } else {
        leaves_.push_back(MakeEvent(trigger, id, o.other, o.id, kExit));
      }
    }
    enters_.clear();
    for (Collider* c : hits_) {
      Collider::State* s = c->state();
      if (c == trigger || !s || s->triggerMark != seen) continue;
      s->triggerMark = held;  // once, however often it was hit
      enters_.push_back({c, c->colliderId()});
    }
    std::sort(enters_.begin(), enters_.end(), [](const Occupant& x, const Occupant& y) { return x.id < y.id; });
    // Stays and enters, both by id, merged into this step's calls and the pairs now held.
    found_.clear();
    size_t i = 0, j = 0;
    while (i < stays_.size() || j < enters_.size()) {
      if (j == enters_.size() || (i < stays_.size() && stays_[i].id < enters_[j].id)) {
        enterStay_.push_back(MakeEvent(trigger, id, stays_[i].other, stays_[i].id, kStay));
        found_.push_back(stays_[i++]);
      } else {
        enterStay_.push_back(MakeEvent(trigger, id, enters_[j].other, enters_[j].id, kEnter));
        found_.push_back(enters_[j++]);
      }
    }
    // Copied, not swapped: each slot keeps storage for its own usual crowd.
    slot.inside.assign(found_.begin(), found_.end());
  }
  for (; old < slots_.size(); ++old) endSlot(slots_[old]);
  slots_.swap(nextSlots_);
}

void TriggerQuery::EndPairsOf(const Collider* c, std::vector<Event>& ended) {
  for (Event& e : enterStay_)
    if (e.a == c || e.b == c) e.ended = true;
  for (Event& e : leaves_)
    if (!e.sent && (e.a == c || e.b == c)) {
      ended.push_back(e);
      e.sent = true;
    }
  for (Slot& s : slots_) {
    if (!s.trigger) continue;
    if (s.trigger == c) {
      for (const Occupant& o : s.inside) ended.push_back(MakeEvent(s.trigger, s.id, o.other, o.id, kExit));
      s.inside.clear();
      s.trigger = nullptr;
      continue;
    }
    auto& in = s.inside;
    for (const Occupant& o : in)
      if (o.other == c) ended.push_back(MakeEvent(s.trigger, s.id, o.other, o.id, kExit));
    in.erase(std::remove_if(in.begin(), in.end(), [c](const Occupant& o) { return o.other == c; }), in.end());
  }
}

std::size_t TriggerQuery::pairCount() const {
  std::size_t n = 0;
  for (const Slot& s : slots_) n += s.inside.size();
  return n;
}

void TriggerQuery::Clear() {
  slots_.clear();
  nextSlots_.clear();
  enterStay_.clear();
  leaves_.clear();
}

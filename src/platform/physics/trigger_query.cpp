#include "trigger_query.h"

#include <algorithm>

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
    found_.clear();
    for (Collider* c : hits_)
      if (c != trigger) found_.push_back({c, c->colliderId()});
    std::sort(found_.begin(), found_.end(), [](const Occupant& x, const Occupant& y) { return x.id < y.id; });
    found_.erase(std::unique(found_.begin(), found_.end(), [](const Occupant& x, const Occupant& y) { return x.id == y.id; }),
                 found_.end());

    // Both lists by id: in both is a stay, only now an enter, only before a leave.
    size_t i = 0, j = 0;
    const std::vector<Occupant>& before = slot.inside;
    while (i < before.size() || j < found_.size()) {
      if (j == found_.size() || (i < before.size() && before[i].id < found_[j].id)) {
        leaves_.push_back(MakeEvent(trigger, id, before[i].other, before[i].id, kExit));
        ++i;
      } else if (i == before.size() || found_[j].id < before[i].id) {
        enterStay_.push_back(MakeEvent(trigger, id, found_[j].other, found_[j].id, kEnter));
        ++j;
      } else {
        enterStay_.push_back(MakeEvent(trigger, id, found_[j].other, found_[j].id, kStay));
        ++i;
        ++j;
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

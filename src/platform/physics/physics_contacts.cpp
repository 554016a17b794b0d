// Contact and trigger pairs: the table of touching pairs, their enter / stay / exit callbacks,
// the contacts read from the solver's manifolds, and the order of a step's callbacks:
//   1. trigger enter / stay (in the trigger table's order, trigger_query.h);
//   2. contact enter / stay, in the order of Bullet's manifolds;
//   3. trigger leaves (the trigger table's order);
//   4. contact exits, in the order the pairs were found the step before.
#include <algorithm>
#include <cstddef>

#include "platform/lifecycle.h"
#include "platform/physics/physics_step_listener.h"
#include "physics_world_impl.h"
#include "platform/scene.h"

using namespace PhysicsDetail;

namespace {
// Contacts closer than this count as touching (resting contacts hover around zero).
constexpr btScalar kContactOffset = 0.01f;
constexpr size_t kMaxPointsPerPair = 8;

uint64_t PairKey(int a, int b) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint64_t>(static_cast<uint32_t>(b));
}

// The physics layer's own components never answer contact callbacks. Asked per component and
// contact, so the answer is kept on the component.
bool PhysicsOwn(const Component* c) {
  unsigned char bits = Lifecycle::KindBits(c);
  if (!(bits & Lifecycle::kPhysicsKnown)) {
    const bool own = dynamic_cast<const Collider*>(c) || dynamic_cast<const Rigidbody*>(c) ||
                     dynamic_cast<const PhysicsStepListener*>(c);
    bits |= Lifecycle::kPhysicsKnown | (own ? Lifecycle::kPhysicsPart : 0);
    Lifecycle::SetKindBits(c, bits);
  }
  return bits & Lifecycle::kPhysicsPart;
}

bool HasReceivers(const GameObject* go) {
  if (!go || go->IsDestroyRequested() || !go->activeInHierarchy()) return false;
  for (auto& c : go->components())
    if (!PhysicsOwn(c.get()) && c->enabled() && !c->IsDestroyRequested()) return true;
  return false;
}

// Calls f on every enabled component of go, except those whose kind is known to ignore the
// callback (skip: Lifecycle kind bits, or 0). Components are only freed at the end of the
// frame, so indices stay valid; components added by a callback are reached too.
template <class F>
void ForEachReceiver(GameObject* go, F&& f, unsigned char skip = 0) {
  if (!go || go->IsDestroyRequested() || !go->activeInHierarchy()) return;
  for (size_t i = 0; i < go->components().size(); ++i) {
    Component* c = go->components()[i].get();
    if (Lifecycle::KindBits(c) & skip) continue;
    if (c->IsDestroyRequested() || !c->enabled() || PhysicsOwn(c)) continue;
    if (go->IsDestroyRequested() || !go->activeInHierarchy()) return;
    Lifecycle::Guard([&] { f(c); });
  }
}

btVector3 PointVelocity(const Collider* c, const btVector3& p) {
  const Rigidbody* rb = c->state() ? c->state()->body : nullptr;
  if (!rb || !rb->state()) return btVector3(0, 0, 0);
  const Rigidbody::State* s = rb->state();
  return s->preLinear + s->preAngular.cross(p - s->preCom);
}

GameObject* PartyOf(Collider* c) {
  Rigidbody* rb = c->state() ? c->state()->body : nullptr;
  if (rb && rb->IsAlive()) return rb->gameObject();
  return c->gameObject();
}

// Whether any component of go may answer a trigger stay, remembered per collider and party:
// body parts hear stays from every volume around them, and few of them listen.
inline bool MayHearStays(Collider* self, int slot, const GameObject* go) {
  Collider::State* s = self->state();
  if (!s) return true;
  Collider::State::StayReceivers& r = s->stayReceivers[slot];
  // Every stay asks: while no component came or went anywhere, the last answer holds.
  if (r.object == go && r.epoch == Scene::ComponentsEpoch() && r.learnt == Lifecycle::triggerStayLearnt)
    return r.any;
  r.object = go;
  r.epoch = Scene::ComponentsEpoch();
  r.learnt = Lifecycle::triggerStayLearnt;
  r.any = std::any_of(go->components().begin(), go->components().end(), [](auto& c) {
    return !(Lifecycle::KindBits(c.get()) & Lifecycle::kNoTriggerStay) && !PhysicsOwn(c.get());
  });
  return r.any;
}

// Not yet destroyed (what a Ref to it would say).
bool Exists(const Collider* c) { return c && c->AliveToken() != nullptr; }

// Whether some party of c (its object, its body's object) may hear a stay, remembered while no
// component comes or goes and c keeps its body. A "no" cannot go stale meanwhile (a kind learnt
// to ignore stays, or a body dropping away, only leaves fewer listeners); a stale "yes" only
// sends the pair to the side's own checks. Most stays are of body parts that nobody on their
// side listens to: their half of the pair is skipped without a look at their objects.
bool SideMayHearStays(Collider* c) {
  Collider::State* s = c->state();
  if (!s) return true;
  if (s->staysVerdictEpoch == Scene::ComponentsEpoch() && s->staysVerdictBody == s->body) return s->staysHeard;
  GameObject* own = c->gameObject();
  Rigidbody* rb = s->body;
  GameObject* bodyObject = rb && rb->IsAlive() ? rb->gameObject() : nullptr;
  s->staysHeard = (own && MayHearStays(c, 0, own)) || (bodyObject && bodyObject != own && MayHearStays(c, 1, bodyObject));
  s->staysVerdictEpoch = Scene::ComponentsEpoch();
  s->staysVerdictBody = s->body;
  return s->staysHeard;
}

// A trigger pair: the colliders' own objects hear it and, when different, the objects of their
// bodies; a first, then b. *ended turns true when a callback ends the pair (a collider left the
// world): then the other side heard the exit already.
void DispatchTrigger(Collider* a, Collider* b, int kind, const bool* ended) {
  if (!Exists(a) || !Exists(b)) return;
  auto send = [kind](Collider* self, Collider* other) {
    GameObject* own = self->gameObject();
    Rigidbody* rb = self->state() ? self->state()->body : nullptr;
    GameObject* bodyObject = rb && rb->IsAlive() ? rb->gameObject() : nullptr;
    GameObject* parties[2] = {own, bodyObject != own ? bodyObject : nullptr};
    for (int slot = 0; slot < 2; ++slot) {
      GameObject* go = parties[slot];
      if (!go) continue;
      if (kind == 1 && !MayHearStays(self, slot, go)) continue;
      ForEachReceiver(
          go,
          [&](Component* c) {
            if (kind == 0) c->OnTriggerEnter(other);
            else if (kind == 1) c->OnTriggerStay(other);
            else c->OnTriggerExit(other);
          },
          kind == 1 ? Lifecycle::kNoTriggerStay | Lifecycle::kPhysicsPart : 0);
    }
  };
  // A side that cannot hear a stay would call nobody: the pair goes to the other side alone.
  const bool aHears = kind != 1 || SideMayHearStays(a);
  const bool bHears = kind != 1 || SideMayHearStays(b);
  if (aHears) send(a, b);
  if (bHears && (kind == 2 || !(ended && *ended)) && Exists(a) && Exists(b)) send(b, a);
}
}  // namespace

// ---- the pair table ---------------------------------------------------------------------------
void PhysicsWorld::Impl::ContactPairs::BeginStep() {
  ++stamp;
  found.clear();
  foundPoints.clear();
  rawPoints.clear();
}

size_t PhysicsWorld::Impl::ContactPairs::Touch(Collider* a, Collider* b) {
  const uint64_t key = PairKey(a->colliderId(), b->colliderId());
  auto it = pairs.find(key);
  bool entered = false;
  if (it == pairs.end()) {
    std::shared_ptr<Pair> p;
    if (!freePairs.empty()) {
      p = std::move(freePairs.back());
      freePairs.pop_back();
      p->live = true;
      p->seenStep = -1;
      p->found = 0;
      p->points.clear();  // keeps its storage
      p->relativeVelocity = Vector3(0);
    } else {
      p = std::make_shared<Pair>();
    }
    p->key = key;
    p->a = a;
    p->b = b;
    p->serial = ++serial;
    if (!freeNodes.empty()) {
      auto node = std::move(freeNodes.back());
      freeNodes.pop_back();
      node.key() = key;
      node.mapped() = std::move(p);
      it = pairs.insert(std::move(node)).position;
    } else {
      it = pairs.emplace(key, std::move(p)).first;
    }
    entered = true;
  }
  Pair& p = *it->second;
  if (p.seenStep != stamp) {
    p.seenStep = stamp;
    p.found = found.size();
    found.push_back({it->second, entered, 0, 0});
  }
  return p.found;
}

void PhysicsWorld::Impl::ContactPairs::PrepareEvents() {
  // Regroup by pair (counting sort, keeps manifold order), at most kMaxPointsPerPair each.
  size_t offset = 0;
  for (Found& f : found) {
    f.firstPoint = offset;
    offset += f.pointCount;
    f.pointCount = 0;
  }
  foundPoints.resize(offset);
  for (const RawPoint& r : rawPoints) {
    Found& f = found[r.pair];
    foundPoints[f.firstPoint + f.pointCount++] = r.point;
  }

  // Enter / stay now, exit after: a reader sees an end last.
  events.clear();
  for (Found& f : found) {
    const size_t count = std::min(f.pointCount, kMaxPointsPerPair);
    f.pair->points.assign(foundPoints.begin() + static_cast<std::ptrdiff_t>(f.firstPoint),
                          foundPoints.begin() + static_cast<std::ptrdiff_t>(f.firstPoint + count));
    events.push_back({f.pair, f.entered ? 0 : 1});
  }
  staysEnd = events.size();
  for (auto& p : order) {
    if (!p->live || p->seenStep == stamp) continue;
    p->live = false;
    p->points.clear();
    ForgetPair(p->key);
    events.push_back({std::move(p), 2});
  }
  order.clear();
  for (const Found& f : found) order.push_back(f.pair);
  dispatching.swap(events);
  events.clear();
}

// Callbacks may end pairs (deactivating or destroying); such a pair is not sent again.
void PhysicsWorld::Impl::ContactPairs::DispatchStays() {
  for (size_t i = 0; i < staysEnd && i < dispatching.size(); ++i)
    if (dispatching[i].pair->live) Dispatch(*dispatching[i].pair, dispatching[i].kind);
}

void PhysicsWorld::Impl::ContactPairs::DispatchEnds() {
  for (size_t i = staysEnd; i < dispatching.size(); ++i) Dispatch(*dispatching[i].pair, dispatching[i].kind);
  for (Event& e : dispatching) RecyclePair(std::move(e.pair));
  dispatching.clear();
}

void PhysicsWorld::Impl::ContactPairs::ForgetPair(uint64_t key) {
  auto node = pairs.extract(key);
  if (!node) return;
  node.mapped().reset();
  freeNodes.push_back(std::move(node));
}

void PhysicsWorld::Impl::ContactPairs::RecyclePair(std::shared_ptr<Pair> p) {
  if (p && !p->live && p.use_count() == 1) freePairs.push_back(std::move(p));
}

void PhysicsWorld::Impl::ContactPairs::EndPairsOf(const Collider* c) {
  std::vector<std::shared_ptr<Pair>> ended;
  for (auto it = pairs.begin(); it != pairs.end();) {
    if (it->second->a.Get() == c || it->second->b.Get() == c) {
      it->second->live = false;
      ended.push_back(it->second);
      ForgetPair((it++)->first);
    } else {
      ++it;
    }
  }
  // Deterministic order: by the step order of the pairs.
  std::sort(ended.begin(), ended.end(), [](auto& x, auto& y) { return x->serial < y->serial; });
  for (auto& p : ended) {
    p->points.clear();
    Dispatch(*p, 2);
  }
}

void PhysicsWorld::Impl::ContactPairs::Dispatch(const Pair& p, int kind) {
  Collider* a = p.a.Get();
  Collider* b = p.b.Get();
  if (!a || !b) return;
  ++dispatchDepth;
  auto sendTo = [&](GameObject* receiver, Collider* self, Collider* other, bool flip, int slot) {
    if (!receiver || receiver->IsDestroyRequested() || !receiver->activeInHierarchy()) return;
    // Most parties carry only physics components: remember that per collider.
    Collider::State* cs = self->state_;
    if (cs->receiverObject != receiver || cs->receiverComponents != receiver->components().size()) {
      cs->receiverObject = receiver;
      cs->receiverComponents = receiver->components().size();
      cs->receiverAny = std::any_of(receiver->components().begin(), receiver->components().end(),
                                    [](auto& c) { return !PhysicsOwn(c.get()); });
    }
    if (!cs->receiverAny || !HasReceivers(receiver)) return;
    // Nested dispatches (a callback ending another pair) get their own record.
    Collision local;
    Collision& col = dispatchDepth == 1 ? scratch[slot] : local;
    col.collider = other;
    Rigidbody* rb = other->state_ ? other->state_->body : nullptr;
    col.rigidbody = rb && rb->IsAlive() ? rb : nullptr;
    col.gameObject = PartyOf(other);
    col.relativeVelocity = flip ? -p.relativeVelocity : p.relativeVelocity;
    col.contacts.assign(p.points.begin(), p.points.end());
    if (flip)
      for (auto& cp : col.contacts) cp.normal = -cp.normal;
    ForEachReceiver(
        receiver,
        [&](Component* c) {
          if (kind == 0) c->OnCollisionEnter(col);
          else if (kind == 1) c->OnCollisionStay(col);
          else c->OnCollisionExit(col);
        },
        kind == 1 ? Lifecycle::kNoCollisionStay | Lifecycle::kPhysicsPart : 0);
  };
  sendTo(PartyOf(a), a, b, false, 0);
  a = p.a.Get();
  b = p.b.Get();
  if ((kind == 2 || p.live) && a && b) sendTo(PartyOf(b), b, a, true, 1);
  --dispatchDepth;
}

// ---- finding contacts --------------------------------------------------------------------------
void PhysicsWorld::Impl::FindContactPairs() {
  // Contacts from the solver's manifolds; a pair's points may come from several manifolds
  // (compound children), so the table regroups them.
  const Collider* lastA = nullptr;
  const Collider* lastB = nullptr;
  size_t lastIndex = 0;
  const int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int count = m->getNumContacts();
    if (count == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    const PhysicsProxy* p0 = ProxyOf(o0);
    const PhysicsProxy* p1 = ProxyOf(o1);
    if (!p0 || !p1) continue;
    for (int j = 0; j < count; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      if (pt.getDistance() > kContactOffset) continue;
      Collider* c0 = Resolve(p0, o0, pt.m_partId0, pt.m_index0);
      Collider* c1 = Resolve(p1, o1, pt.m_partId1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1 || !c0->state_ || !c1->state_) continue;
      if (c0->state_->trigger || c1->state_->trigger) continue;  // triggers have their own finder
      const bool swap = c1->colliderId() < c0->colliderId();
      Collider* a = swap ? c1 : c0;
      Collider* b = swap ? c0 : c1;
      const btVector3 p = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5);
      // Points of one manifold nearly always belong to the same pair.
      if (a != lastA || b != lastB) {
        lastIndex = contacts.Touch(a, b);
        lastA = a;
        lastB = b;
        if (!contacts.HasPoints(lastIndex))
          contacts.SetRelativeVelocity(lastIndex, FromBt(PointVelocity(b, p) - PointVelocity(a, p)));
      }
      // Bullet's normal points from object 1 towards object 0.
      const btVector3 normalA = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
      contacts.AddPoint(lastIndex, {FromBt(p), FromBt(normalA), pt.getDistance()});
    }
  }
}

void PhysicsWorld::Impl::CollectAndDispatch() {
  contacts.BeginStep();
  FindTriggerPairs();
  FindContactPairs();
  contacts.PrepareEvents();
  DispatchTriggers(triggers.enterStay());
  contacts.DispatchStays();
  DispatchTriggers(triggers.leaves());
  contacts.DispatchEnds();
}

void PhysicsWorld::Impl::DispatchTriggers(std::vector<TriggerQuery::Event>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].sent || list[i].ended) continue;
    list[i].sent = true;
    DispatchTrigger(list[i].a, list[i].b, list[i].kind, &list[i].ended);
  }
}

void PhysicsWorld::Impl::EndPairsOf(const Collider* c) {
  std::vector<TriggerQuery::Event> ended;
  triggers.EndPairsOf(c, ended);
  for (const TriggerQuery::Event& e : ended) DispatchTrigger(e.a, e.b, TriggerQuery::kExit, nullptr);
  contacts.EndPairsOf(c);
}

#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include "platform/debug.h"
#include "platform/lifecycle.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_step_listener.h"
#include "platform/physics/trigger_query.h"
#include "platform/scene.h"

namespace {
// Contacts closer than this count as touching (resting contacts hover around zero).
constexpr btScalar kContactOffset = 0.01f;
constexpr size_t kMaxPointsPerPair = 8;
// A transform write moving a body farther than this is a jump, not motion.
constexpr btScalar kTeleportDistance = 0.1f;
constexpr btScalar kTeleportAngle = 0.17f;  // about 10 degrees

PhysicsProxy* ProxyOf(const btCollisionObject* o) {
  return o ? static_cast<PhysicsProxy*>(o->getUserPointer()) : nullptr;
}

Collider* ColliderOfShape(const btCollisionShape* s) {
  return s ? static_cast<Collider*>(s->getUserPointer()) : nullptr;
}

// Compound children filtered one by one: a child's own object layer decides, as for any collider.
bool ChildPairAllowed(const btCollisionShape* a, const btCollisionShape* b) {
  const Collider* ca = ColliderOfShape(a);
  const Collider* cb = ColliderOfShape(b);
  if (!ca || !cb || !ca->state() || !cb->state()) return true;
  return (LayerCollisionMask(ca->state()->layer) >> cb->state()->layer) & 1u;
}

bool AnyLayersCollide(uint32_t a, uint32_t b) {
  for (int i = 0; a; ++i, a >>= 1)
    if ((a & 1u) && (LayerCollisionMask(i) & b)) return true;
  return false;
}

bool IsTrigger(const PhysicsProxy* p) { return p->kind == PhysicsProxy::Kind::Trigger; }

// Whether a trigger pair is watched: it needs a body on one side, never its own body.
bool TriggerPairAllowed(const PhysicsProxy* p0, const PhysicsProxy* p1) {
  if (p0->rigidbody && p0->rigidbody == p1->rigidbody) return false;
  if (!p0->rigidbody && !p1->rigidbody) return false;
  return AnyLayersCollide(p0->layers, p1->layers);
}

class LayerDispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject* o0, const btCollisionObject* o1) override {
    const PhysicsProxy* p0 = ProxyOf(o0);
    const PhysicsProxy* p1 = ProxyOf(o1);
    if (p0 && p1) {
      // Triggers are tested afresh after the step: persistent manifolds keep stale points for
      // a volume passed through or left by a teleport.
      if (IsTrigger(p0) || IsTrigger(p1)) return false;
      if (!p0->dynamic && !p1->dynamic) return false;  // static/kinematic against static/kinematic
      if (!AnyLayersCollide(p0->layers, p1->layers)) return false;
    }
    return btCollisionDispatcher::needsCollision(o0, o1);
  }
};

// Overlaps of one trigger pair, collider by collider.
struct TriggerOverlap : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* o0;
  std::vector<std::pair<Collider*, Collider*>>* out;
  std::function<Collider*(const btCollisionObject*, int, int)> resolve;
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                           const btCollisionObjectWrapper* w1, int part1, int index1) override {
    if (cp.getDistance() > 0) return 0;
    Collider* a = resolve(w0->getCollisionObject(), part0, index0);
    Collider* b = resolve(w1->getCollisionObject(), part1, index1);
    if (!a || !b || a == b) return 0;
    if (w0->getCollisionObject() != o0) std::swap(a, b);
    for (auto& e : *out)
      if (e.first == a && e.second == b) return 0;
    out->emplace_back(a, b);
    return 0;
  }
};

// Clamps angular speed after the solver, right before poses are integrated, so that no step
// turns a body faster than its limit.
class GameDynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

 protected:
  void integrateTransforms(btScalar timeStep) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* b = m_nonStaticRigidBodies[i];
      const PhysicsProxy* p = ProxyOf(b);
      if (!p || p->kind != PhysicsProxy::Kind::Body || !p->rigidbody || b->isKinematicObject()) continue;
      const btScalar limit = std::max(0.f, p->rigidbody->maxAngularVelocity);
      const btVector3 w = b->getAngularVelocity();
      const btScalar len = w.length();
      if (len > limit && len > 0) b->setAngularVelocity(w * (limit / len));
    }
    btDiscreteDynamicsWorld::integrateTransforms(timeStep);
  }
};

uint64_t PairKey(int a, int b, bool trigger) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 33) |
         (static_cast<uint64_t>(static_cast<uint32_t>(b)) << 1) | (trigger ? 1u : 0u);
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
// callback (skip: a Lifecycle kind bit, or 0). Components are only freed at the end of the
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
}  // namespace

// ---- helpers shared with the components --------------------------------------------------------
namespace PhysicsDetail {
btTransform TransformFrame(const Transform* t) { return ToBt(t->position(), t->rotation()); }

btVector3 UnitInertia(const btCollisionShape* shape) {
  btVector3 inertia(0, 0, 0);
  if (!shape) return btVector3(1.f / 6, 1.f / 6, 1.f / 6);
  if (shape->isConvex() || shape->isCompound()) {
    shape->calculateLocalInertia(1, inertia);
  } else {
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 d = hi - lo;
    inertia = btVector3(d.y() * d.y() + d.z() * d.z(), d.x() * d.x() + d.z() * d.z(), d.x() * d.x() + d.y() * d.y()) / 12;
  }
  for (int i = 0; i < 3; ++i)
    if (!(inertia[i] > 1e-9f) || !std::isfinite(inertia[i])) inertia[i] = 1e-9f;
  return inertia;
}

btTransform ColliderWorldFrame(const Collider* c) {
  const Transform* t = c->transform();
  return ToBt(t->TransformPoint(c->ShapeCenter()), t->rotation() * c->ShapeRotation());
}

PhysicsWorld* WorldOf(const Component* c) {
  if (!c || !c->gameObject() || !c->gameObject()->scene()) return nullptr;
  return c->gameObject()->scene()->physics();
}
}  // namespace PhysicsDetail

using namespace PhysicsDetail;

// ---- the world -------------------------------------------------------------------------------
struct PhysicsWorld::Impl {
  PhysicsWorld* owner;
  btDefaultCollisionConfiguration config;
  LayerDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  GameDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

  std::vector<Rigidbody*> bodies;     // registered (enabled, active)
  std::vector<Collider*> colliders;   // registered
  std::vector<Rigidbody*> knownBodies;  // every body whose state points at this world
  std::vector<Collider*> knownColliders;
  std::vector<PhysicsStepListener*> listeners;
  std::vector<PhysicsStepListener*> listenerScratch;
  unsigned long long listenerRemovals = 0;
  std::vector<std::unique_ptr<Rigidbody::State>> graveyard;
  bool attributionDirty = true;
  long long steps = 0;
  float lastDt = 0.02f;

  struct Pair {
    uint64_t key = 0;
    Ref<Collider> a, b;  // a has the lower id
    bool trigger = false;
    bool live = true;   // false once ended
    unsigned long long serial = 0;
    long long seenStep = -1;
    size_t found = 0;   // index into this step's found list
    std::vector<ContactPoint> points;  // as a sees them: normals point from b towards a
    Vector3 relativeVelocity{0};      // b's velocity minus a's at the contact, before the step
  };
  // Shared so that a callback ending a pair cannot pull it from under its own dispatch.
  std::unordered_map<uint64_t, std::shared_ptr<Pair>> pairs;
  std::vector<std::shared_ptr<Pair>> order;  // the pairs touching at the last step
  // Ended contact records and map nodes, kept for reuse: a contact starting costs no allocation.
  std::vector<decltype(pairs)::node_type> freeNodes;
  std::vector<std::shared_ptr<Pair>> freePairs;
  unsigned long long serial = 0;
  long long stamp = 0;

  // Per-step scratch, kept to avoid allocations.
  struct Found {
    std::shared_ptr<Pair> pair;
    bool entered;
    size_t firstPoint, pointCount;
  };
  std::vector<Found> found;
  std::vector<ContactPoint> foundPoints;
  struct RawPoint {
    size_t pair;
    ContactPoint point;
  };
  std::vector<RawPoint> rawPoints;
  // Triggers: this step's list by id, the table of their pairs, query scratch.
  std::vector<Collider*> triggerList;
  TriggerQuery triggerQuery;
  std::vector<btCollisionObject*> triggerCandidates;
  std::vector<std::pair<Collider*, Collider*>> triggerOverlaps;
  btAlignedObjectArray<const btDbvtNode*> triggerStack;
  std::vector<TriggerQuery::Event> triggerEnded;
  struct Event {
    std::shared_ptr<Pair> pair;
    int kind;  // 0 enter, 1 stay, 2 exit
  };
  std::vector<Event> events;
  std::vector<std::pair<int, Rigidbody*>> writeOrder;  // bodies by depth, parents first
  unsigned long long bodiesVersion = 0;                 // bumped when bodies are added or removed
  unsigned long long writeOrderBodies = ~0ull, writeOrderHierarchy = ~0ull;
  Collision scratch[2];
  int dispatchDepth = 0;

  explicit Impl(PhysicsWorld* o) : owner(o) {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_numIterations = 10;
    world.getDispatchInfo().m_allowedCcdPenetration = 0.01f;
    gCompoundChildShapePairCallback = &ChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
  }

  // ---- bodies --------------------------------------------------------------------------------
  Rigidbody::State* EnsureState(Rigidbody* rb) {
    if (rb->state_) return rb->state_;
    auto* s = new Rigidbody::State();
    s->world = owner;
    s->emptyShape = std::make_unique<btEmptyShape>();
    btRigidBody::btRigidBodyConstructionInfo info(std::max(rb->mass, 1e-7f), nullptr, s->emptyShape.get(),
                                                  btVector3(1, 1, 1) * std::max(rb->mass, 1e-7f) / 6);
    info.m_friction = 0.6f;
    info.m_restitution = 0;
    info.m_linearDamping = 0;
    info.m_angularDamping = 0;
    s->body = std::make_unique<btRigidBody>(info);
    s->body->setActivationState(DISABLE_DEACTIVATION);
    s->body->setSleepingThresholds(0, 0);
    s->proxy.kind = PhysicsProxy::Kind::Body;
    s->proxy.rigidbody = rb;
    s->proxy.dynamic = !rb->isKinematic;
    s->proxy.layers = 1u << rb->gameObject()->layer();
    s->body->setUserPointer(&s->proxy);
    s->body->setWorldTransform(TransformFrame(rb->transform()));
    s->body->setInterpolationWorldTransform(s->body->getWorldTransform());
    rb->state_ = s;
    knownBodies.push_back(rb);
    ApplyProps(rb, true);
    return s;
  }

  void AddBodyToWorld(Rigidbody::State* s) {
    if (s->inWorld) return;
    world.addRigidBody(s->body.get(), -1, -1);
    s->inWorld = true;
  }
  void RemoveBodyFromWorld(Rigidbody::State* s) {
    if (!s->inWorld) return;
    world.removeRigidBody(s->body.get());
    s->inWorld = false;
  }

  // Mass, kinematic and gravity into the Bullet body.
  void ApplyProps(Rigidbody* rb, bool force) {
    Rigidbody::State* s = rb->state_;
    const float mass = std::max(rb->mass, 1e-7f);
    if (rb->mass != s->rawMass) {
      if (!(rb->mass > 0)) Debug::Log("Rigidbody mass must be positive on " + rb->gameObject()->name);
      s->rawMass = rb->mass;
    }
    if (!force && s->appliedOnce && mass == s->appliedMass && rb->isKinematic == s->appliedKinematic &&
        rb->useGravity == s->appliedGravity)
      return;
    const bool wasIn = s->inWorld;
    const bool kinematicChange = s->appliedOnce && rb->isKinematic != s->appliedKinematic;
    if (kinematicChange) RemoveBodyFromWorld(s);
    btRigidBody* b = s->body.get();
    int flags = b->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (rb->isKinematic) {
      b->setMassProps(0, btVector3(0, 0, 0));
      flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
      b->setLinearVelocity(btVector3(0, 0, 0));
      b->setAngularVelocity(btVector3(0, 0, 0));
    } else {
      b->setMassProps(mass, s->unitInertia * mass);
    }
    b->setCollisionFlags(flags);
    if (rb->useGravity && !rb->isKinematic) {
      b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      b->setGravity(world.getGravity());
    } else {
      b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      b->setGravity(btVector3(0, 0, 0));
    }
    b->updateInertiaTensor();
    s->proxy.dynamic = !rb->isKinematic;
    s->appliedMass = mass;
    s->appliedKinematic = rb->isKinematic;
    s->appliedGravity = rb->useGravity;
    s->appliedOnce = true;
    if (kinematicChange && wasIn) AddBodyToWorld(s);
  }

  // The body's shape, centre of mass and inertia from its colliders.
  void RebuildBody(Rigidbody* rb) {
    Rigidbody::State* s = rb->state_;
    s->shapeDirty = false;
    const btTransform frame = TransformFrame(rb->transform());
    const btTransform invFrame = frame.inverse();
    const bool dynamic = !rb->isKinematic;
    // Out of the world and off the old shapes before any child shape is replaced.
    const bool wasIn = s->inWorld;
    RemoveBodyFromWorld(s);
    s->body->setCollisionShape(s->emptyShape.get());
    s->compound.reset();

    struct Child {
      Collider* c;
      btTransform local;  // in the transform's frame
      float volume;
    };
    std::vector<Child> children;
    uint32_t layers = 0;
    for (Collider* c : s->colliders) {
      if (!BuildShape(c, dynamic) || !c->state_->shape) continue;
      const btTransform local = invFrame * ColliderWorldFrame(c);
      c->state_->framePos = FromBt(local.getOrigin());
      c->state_->frameRot = FromBt(local.getRotation());
      c->state_->syncedVersion = c->transform()->version();
      children.push_back({c, local, std::max(c->Volume(c->transform()->lossyScale()), 0.f)});
      layers |= 1u << c->state_->layer;
    }
    if (children.empty()) layers = 1u << rb->gameObject()->layer();

    btCollisionShape* shape = nullptr;
    s->proxy.collider = nullptr;
    if (children.empty()) {
      s->comLocal.setIdentity();
      if (s->hasUserCom) s->comLocal.setOrigin(ToBt(s->userCom));
      s->unitInertia = btVector3(1, 1, 1) / 6;
      shape = s->emptyShape.get();
    } else if (children.size() == 1 && !s->hasUserCom) {
      // One collider: the body is the collider, no compound needed.
      s->comLocal = children[0].local;
      s->unitInertia = UnitInertia(children[0].c->state_->shape.get());
      shape = children[0].c->state_->shape.get();
      s->proxy.collider = children[0].c;
    } else {
      float total = 0;
      for (auto& ch : children) total += ch.volume;
      btVector3 com(0, 0, 0);
      std::vector<float> share(children.size());
      for (size_t i = 0; i < children.size(); ++i) {
        share[i] = total > 1e-12f ? children[i].volume / total : 1.f / static_cast<float>(children.size());
        com += children[i].local.getOrigin() * share[i];
      }
      if (s->hasUserCom) com = ToBt(s->userCom);
      btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
      for (size_t i = 0; i < children.size(); ++i) {
        const btVector3 d = UnitInertia(children[i].c->state_->shape.get()) * share[i];
        const btMatrix3x3& r = children[i].local.getBasis();
        btMatrix3x3 diag(d.x(), 0, 0, 0, d.y(), 0, 0, 0, d.z());
        btMatrix3x3 rotated = r * diag * r.transpose();
        const btVector3 o = children[i].local.getOrigin() - com;
        const btScalar o2 = o.length2();
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l) rotated[k][l] += share[i] * ((k == l ? o2 : 0) - o[k] * o[l]);
        for (int k = 0; k < 3; ++k) tensor[k] = tensor[k] + rotated[k];
      }
      btMatrix3x3 principal;
      tensor.diagonalize(principal, btScalar(1e-5), 20);
      s->comLocal = btTransform(principal, com);
      s->unitInertia = btVector3(tensor[0][0], tensor[1][1], tensor[2][2]);
      for (int k = 0; k < 3; ++k)
        if (!(s->unitInertia[k] > 1e-9f)) s->unitInertia[k] = 1e-9f;
      s->compound = std::make_unique<btCompoundShape>(children.size() > 4);
      const btTransform invCom = s->comLocal.inverse();
      for (auto& ch : children) s->compound->addChildShape(invCom * ch.local, ch.c->state_->shape.get());
      shape = s->compound.get();
    }
    s->body->setCollisionShape(shape);
    s->proxy.layers = layers;
    // Keep the transform where it is; the body frame moved with the centre of mass.
    const btTransform bodyWorld = frame * s->comLocal;
    s->body->setWorldTransform(bodyWorld);
    s->body->setInterpolationWorldTransform(bodyWorld);
    s->syncedVersion = rb->transform()->version();
    ApplyProps(rb, true);
    if (wasIn || s->registered) AddBodyToWorld(s);
  }

  // ---- colliders -----------------------------------------------------------------------------
  Collider::State* EnsureState(Collider* c) {
    if (c->state_) return c->state_;
    auto* s = new Collider::State();
    s->world = owner;
    s->layer = c->gameObject()->layer();
    c->state_ = s;
    knownColliders.push_back(c);
    return s;
  }

  // (Re)builds the collider's Bullet shape if its fields, scale or use changed. False if no shape.
  bool BuildShape(Collider* c, bool forDynamic) {
    Collider::State* s = EnsureState(c);
    const unsigned long long key = c->GeometryKey();
    const Vector3 scale = c->transform()->lossyScale();
    if (s->hasBuilt && s->builtKey == key && s->builtScale == scale && s->builtForDynamic == forDynamic)
      return s->shape != nullptr;
    // A shape in use by a standalone object must leave the world before it is replaced.
    const bool standaloneIn = s->inWorld;
    if (standaloneIn) RemoveStandalone(c);
    const bool inPlace = s->hasBuilt && s->shape && s->builtScale == scale && s->builtForDynamic == forDynamic &&
                         c->UpdateShape(s->shape.get(), scale, forDynamic);
    if (!inPlace) s->shape.reset(c->CreateShape(scale, forDynamic));
    if (s->shape) s->shape->setUserPointer(c);
    s->builtKey = key;
    s->builtScale = scale;
    s->builtForDynamic = forDynamic;
    s->hasBuilt = true;
    if (standaloneIn && s->shape) AddStandalone(c);
    return s->shape != nullptr;
  }

  void RemoveStandalone(Collider* c) {
    Collider::State* s = c->state_;
    if (s && s->inWorld) {
      world.removeCollisionObject(s->object.get());
      s->inWorld = false;
    }
  }

  void AddStandalone(Collider* c) {
    Collider::State* s = c->state_;
    if (!s->shape) return;
    if (!s->object) {
      s->object = std::make_unique<btCollisionObject>();
      s->object->setUserPointer(&s->proxy);
      s->object->setActivationState(DISABLE_DEACTIVATION);
      s->object->setFriction(0.6f);
    }
    s->proxy.kind = s->trigger ? PhysicsProxy::Kind::Trigger : PhysicsProxy::Kind::Static;
    s->proxy.collider = c;
    s->proxy.rigidbody = s->body;
    s->proxy.layers = 1u << s->layer;
    s->proxy.dynamic = false;
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (s->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    s->object->setCollisionFlags(flags);
    s->object->setCollisionShape(s->shape.get());
    s->object->setWorldTransform(ColliderWorldFrame(c));
    s->object->setInterpolationWorldTransform(s->object->getWorldTransform());
    s->syncedVersion = c->transform()->version();
    if (!s->inWorld) {
      // A trigger takes part in no Bullet pair: its overlaps come from the trigger query. It
      // stays in the broad phase, where that query and the scene queries find it.
      if (s->trigger) world.addCollisionObject(s->object.get(), btBroadphaseProxy::SensorTrigger, 0);
      else world.addCollisionObject(s->object.get(), -1, -1);
      s->inWorld = true;
    }
  }

  static Rigidbody* FindBody(const Collider* c) {
    for (const Transform* t = c->transform(); t; t = t->parent())
      for (auto& comp : t->gameObject()->components()) {
        auto* rb = dynamic_cast<Rigidbody*>(comp.get());
        if (rb && rb->state_ && rb->state_->registered && !rb->IsDestroyRequested()) return rb;
      }
    return nullptr;
  }

  // Attribution of colliders to bodies, standalone objects, dirty body shapes.
  void SyncStructure() {
    if (attributionDirty) {
      attributionDirty = false;
      std::unordered_map<Rigidbody*, std::vector<Collider*>> lists;
      for (Collider* c : colliders) {
        Collider::State* s = c->state_;
        s->parent = c->transform()->parent();
        s->trigger = c->isTrigger;
        s->body = FindBody(c);
        if (!s->trigger && s->body) {
          RemoveStandalone(c);
          lists[s->body].push_back(c);
        }
      }
      for (Rigidbody* rb : bodies) {
        auto it = lists.find(rb);
        std::vector<Collider*> next = it == lists.end() ? std::vector<Collider*>() : std::move(it->second);
        if (next != rb->state_->colliders) {
          rb->state_->colliders = std::move(next);
          rb->state_->shapeDirty = true;
        }
      }
      // Bodies first: their old compounds may still hold shapes that change hands below.
      for (Rigidbody* rb : bodies)
        if (rb->state_->shapeDirty) RebuildBody(rb);
      for (Collider* c : colliders) {
        Collider::State* s = c->state_;
        if (!s->trigger && s->body) continue;
        if (!BuildShape(c, false)) continue;
        const PhysicsProxy::Kind kind = s->trigger ? PhysicsProxy::Kind::Trigger : PhysicsProxy::Kind::Static;
        if (!s->inWorld || s->proxy.kind != kind || s->proxy.rigidbody != s->body) {
          RemoveStandalone(c);
          AddStandalone(c);
        }
      }
    }
    for (Rigidbody* rb : bodies)
      if (rb->state_->shapeDirty) RebuildBody(rb);
    for (Rigidbody* rb : bodies) AddBodyToWorld(rb->state_);
  }

  // A body's pose from its transform when someone wrote the transform since the last sync.
  void SyncBodyPose(Rigidbody* rb) {
    Rigidbody::State* s = rb->state_;
    const unsigned long long version = rb->transform()->version();
    if (version == s->syncedVersion) return;
    const btTransform target = TransformFrame(rb->transform()) * s->comLocal;
    s->body->setWorldTransform(target);
    if (!rb->isKinematic) s->body->setInterpolationWorldTransform(target);
    s->syncedVersion = version;
  }

  // Pair ends for a collider leaving the world: exit on both sides while both still exist.
  // Trigger pairs first, in their fixed order, then contacts.
  void EndPairsOf(const Collider* c) {
    std::vector<TriggerQuery::Event> endedTriggers;
    triggerQuery.EndPairsOf(c, endedTriggers);
    for (const TriggerQuery::Event& e : endedTriggers) DispatchTrigger(e.a, e.b, TriggerQuery::kExit, nullptr);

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

  void ForgetPair(uint64_t key) {
    auto node = pairs.extract(key);
    if (!node) return;
    node.mapped().reset();
    freeNodes.push_back(std::move(node));
  }

  // A record nobody holds any more goes back to the pool.
  void RecyclePair(std::shared_ptr<Pair> p) {
    if (p && !p->live && p.use_count() == 1) freePairs.push_back(std::move(p));
  }

  // ---- per-step sync -------------------------------------------------------------------------
  void PreSync(float dt, bool stepping) {
    for (Collider* c : colliders) {
      Collider::State* s = c->state_;
      if (c->isTrigger != s->trigger || c->transform()->parent() != s->parent) attributionDirty = true;
      const int layer = c->gameObject()->layer();
      if (layer != s->layer) {
        s->layer = layer;
        if (s->body && !s->trigger) {
          Rigidbody::State* bs = s->body->state_;
          uint32_t layers = 0;
          for (Collider* other : bs->colliders) layers |= 1u << other->state_->layer;
          bs->proxy.layers = layers ? layers : 1u << s->body->gameObject()->layer();
        } else {
          s->proxy.layers = 1u << layer;
        }
        btCollisionObject* o = s->inWorld ? s->object.get() : nullptr;
        if (o && o->getBroadphaseHandle())
          broadphase.getOverlappingPairCache()->cleanProxyFromPairs(o->getBroadphaseHandle(), &dispatcher);
        if (s->body && s->body->state_->inWorld && s->body->state_->body->getBroadphaseHandle())
          broadphase.getOverlappingPairCache()->cleanProxyFromPairs(s->body->state_->body->getBroadphaseHandle(),
                                                                    &dispatcher);
      }
      const unsigned long long version = c->transform()->version();
      const bool moved = version != s->syncedVersion;
      const bool geometry = c->GeometryKey() != s->builtKey || (moved && c->transform()->lossyScale() != s->builtScale);
      if (s->body && !s->trigger) {
        if (geometry) {
          s->body->state_->shapeDirty = true;
        } else if (moved && c->gameObject() != s->body->gameObject()) {
          // A child collider moved against its body?
          const btTransform local =
              TransformFrame(s->body->transform()).inverse() * ColliderWorldFrame(c);
          if (glm::length(FromBt(local.getOrigin()) - s->framePos) > 1e-5f ||
              std::abs(glm::dot(FromBt(local.getRotation()), s->frameRot)) < 1 - 1e-6f)
            s->body->state_->shapeDirty = true;
          s->syncedVersion = version;
        }
      } else if (geometry && s->hasBuilt) {
        BuildShape(c, false);
        if (!s->inWorld && s->shape) AddStandalone(c);
      }
    }
    // A body turning kinematic or dynamic may need other shapes (triangle mesh or hull).
    for (Rigidbody* rb : bodies)
      if (rb->state_->appliedOnce && rb->isKinematic != rb->state_->appliedKinematic) rb->state_->shapeDirty = true;
    SyncStructure();

    for (Rigidbody* rb : bodies) {
      Rigidbody::State* s = rb->state_;
      ApplyProps(rb, false);
      btRigidBody* b = s->body.get();
      const unsigned long long version = rb->transform()->version();
      const btTransform before = b->getWorldTransform();
      if (version != s->syncedVersion || s->hasMovePosition || s->hasMoveRotation) {
        btTransform frame = version != s->syncedVersion ? TransformFrame(rb->transform())
                                                        : before * s->comLocal.inverse();
        if (s->hasMovePosition) frame.setOrigin(ToBt(s->movePosition));
        if (s->hasMoveRotation) frame.setRotation(ToBt(Math::Normalized(s->moveRotation)));
        s->hasMovePosition = s->hasMoveRotation = false;
        const btTransform target = frame * s->comLocal;
        b->setWorldTransform(target);
        if (!rb->isKinematic) {
          b->setInterpolationWorldTransform(target);
          // After a real jump the persistent contact points would describe the old place.
          const bool jumped = (target.getOrigin() - before.getOrigin()).length2() > kTeleportDistance * kTeleportDistance ||
                              target.getRotation().angleShortestPath(before.getRotation()) > kTeleportAngle;
          if (jumped && s->inWorld && b->getBroadphaseHandle())
            broadphase.getOverlappingPairCache()->cleanProxyFromPairs(b->getBroadphaseHandle(), &dispatcher);
        }
        s->syncedVersion = version;
      }
      if (stepping) {
        if (rb->isKinematic) {
          s->preLinear = dt > 0 ? (b->getWorldTransform().getOrigin() - before.getOrigin()) / dt : btVector3(0, 0, 0);
          s->preAngular = btVector3(0, 0, 0);
        }
      }
    }

    SyncStandalonePoses();
  }

  // Static colliders and triggers follow their transforms.
  void SyncStandalonePoses() {
    for (Collider* c : colliders) {
      Collider::State* s = c->state_;
      if (!s->inWorld || !s->object) continue;
      const unsigned long long version = c->transform()->version();
      if (version == s->syncedVersion) continue;
      s->object->setWorldTransform(ColliderWorldFrame(c));
      s->syncedVersion = version;
    }
  }

  void ApplyDrag(float dt) {
    int iterations = 0;
    for (Rigidbody* rb : bodies) {
      Rigidbody::State* s = rb->state_;
      if (rb->isKinematic) continue;
      iterations = std::max(iterations, std::max(1, rb->solverIterations) + std::max(0, rb->solverVelocityIterations));
      btRigidBody* b = s->body.get();
      btVector3 v = b->getLinearVelocity() * std::max(0.f, 1 - rb->drag * dt);
      btVector3 w = b->getAngularVelocity() * std::max(0.f, 1 - rb->angularDrag * dt);
      const btScalar limit = std::max(0.f, rb->maxAngularVelocity);
      const btScalar len = w.length();
      if (len > limit && len > 0) w *= limit / len;
      b->setLinearVelocity(v);
      b->setAngularVelocity(w);
      s->preLinear = v;
      s->preAngular = w;
      s->preCom = b->getCenterOfMassPosition();
    }
    world.getSolverInfo().m_numIterations = std::max(10, std::min(iterations, 255));
    for (Rigidbody* rb : bodies)
      if (rb->isKinematic) rb->state_->preCom = rb->state_->body->getCenterOfMassPosition();
  }

  void WriteBack() {
    if (bodies.empty()) return;
    auto& ordered = writeOrder;
    // The order only changes with the bodies or the tree.
    if (writeOrderBodies != bodiesVersion || writeOrderHierarchy != Transform::hierarchyVersion()) {
      writeOrderBodies = bodiesVersion;
      writeOrderHierarchy = Transform::hierarchyVersion();
      ordered.clear();
      for (Rigidbody* rb : bodies) {
        int depth = 0;
        for (const Transform* t = rb->transform()->parent(); t; t = t->parent()) ++depth;
        ordered.emplace_back(depth, rb);
      }
      std::stable_sort(ordered.begin(), ordered.end(), [](auto& x, auto& y) { return x.first < y.first; });
    }
    for (auto& [depth, rb] : ordered) {
      Rigidbody::State* s = rb->state_;
      const btTransform frame = s->body->getWorldTransform() * s->comLocal.inverse();
      rb->transform()->SetPositionAndRotation(FromBt(frame.getOrigin()), FromBt(frame.getRotation()));
    }
    for (Rigidbody* rb : bodies) {
      Rigidbody::State* s = rb->state_;
      s->syncedVersion = rb->transform()->version();
      for (Collider* c : s->colliders) c->state_->syncedVersion = c->transform()->version();
    }
  }

  // ---- contacts ------------------------------------------------------------------------------
  Collider* Resolve(const PhysicsProxy* p, const btCollisionObject* o, int part, int index) const {
    if (p->kind != PhysicsProxy::Kind::Body) return p->collider;
    if (p->collider) return p->collider;
    const btCollisionShape* shape = o->getCollisionShape();
    if (!shape || !shape->isCompound()) return nullptr;
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    if (part == -1 && index >= 0 && index < compound->getNumChildShapes())
      return ColliderOfShape(compound->getChildShape(index));
    // A triangle mesh child overwrote the child index with its triangle: take the first concave child.
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
      if (compound->getChildShape(i)->isConcave()) return ColliderOfShape(compound->getChildShape(i));
    return compound->getNumChildShapes() > 0 ? ColliderOfShape(compound->getChildShape(0)) : nullptr;
  }

  static btVector3 PointVelocity(const Collider* c, const btVector3& p) {
    const Rigidbody* rb = c->state_ ? c->state_->body : nullptr;
    if (!rb || !rb->state_) return btVector3(0, 0, 0);
    const Rigidbody::State* s = rb->state_;
    return s->preLinear + s->preAngular.cross(p - s->preCom);
  }

  struct Leaf {
    Collider* collider;
    const btCollisionShape* shape;
    btTransform world;
  };
  std::vector<Leaf> leaves0, leaves1;

  void Leaves(const btCollisionObject* o, std::vector<Leaf>& out) const {
    out.clear();
    const PhysicsProxy* p = ProxyOf(o);
    const btCollisionShape* shape = o->getCollisionShape();
    if (!p || !shape) return;
    if (shape->isCompound()) {
      const auto* compound = static_cast<const btCompoundShape*>(shape);
      for (int i = 0; i < compound->getNumChildShapes(); ++i)
        out.push_back({ColliderOfShape(compound->getChildShape(i)), compound->getChildShape(i),
                       o->getWorldTransform() * compound->getChildTransform(i)});
    } else {
      out.push_back({p->collider, shape, o->getWorldTransform()});
    }
  }

  // Whether two convex shapes touch or overlap: GJK alone, no penetration depth needed.
  static bool ConvexOverlap(const btConvexShape* a, const btTransform& aw, const btConvexShape* b,
                            const btTransform& bw) {
    btGjkEpaSolver2::sResults r;
    const bool separatedCores = btGjkEpaSolver2::Distance(a, aw, b, bw, bw.getOrigin() - aw.getOrigin(), r);
    return !separatedCores || r.distance <= a->getMargin() + b->getMargin();
  }

  // Whether a sphere touches a sphere, box or capsule, in closed form: the same geometry GJK
  // works with (the shapes' cores and margins), without its iterations. Sensing volumes are
  // mostly spheres taking in many body parts. known is false for other shapes.
  static bool SphereOverlap(const btConvexShape* sphere, const btTransform& sw, const btConvexShape* other,
                            const btTransform& ow, bool& known) {
    known = true;
    const btScalar reach = sphere->getMargin() + other->getMargin();  // a sphere's margin is its radius
    const btVector3& centre = sw.getOrigin();
    switch (other->getShapeType()) {
      case SPHERE_SHAPE_PROXYTYPE: return (ow.getOrigin() - centre).length2() <= reach * reach;
      case BOX_SHAPE_PROXYTYPE: {
        const btVector3 local = ow.invXform(centre);
        const btVector3 h = static_cast<const btBoxShape*>(other)->getHalfExtentsWithoutMargin();
        btVector3 nearest = local;
        nearest.setMax(-h);
        nearest.setMin(h);
        return (local - nearest).length2() <= reach * reach;
      }
      case CAPSULE_SHAPE_PROXYTYPE: {
        const auto* capsule = static_cast<const btCapsuleShape*>(other);
        const btVector3 local = ow.invXform(centre);
        const int axis = capsule->getUpAxis();
        const btScalar half = capsule->getHalfHeight();
        btVector3 nearest(0, 0, 0);
        nearest[axis] = std::max(-half, std::min(half, local[axis]));
        return (local - nearest).length2() <= reach * reach;
      }
      default: known = false; return false;
    }
  }

  // Whether the box [lo, hi] (world) lies wholly inside a box shape: then the shape within it
  // overlaps, with no need to ask GJK (a play area holding every fighter's parts).
  static bool BoxHolds(const btConvexShape* box, const btTransform& bw, const btVector3& lo, const btVector3& hi) {
    if (box->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
    const btVector3 h = static_cast<const btBoxShape*>(box)->getHalfExtentsWithoutMargin() +
                        btVector3(box->getMargin(), box->getMargin(), box->getMargin());
    for (int corner = 0; corner < 8; ++corner) {
      const btVector3 p((corner & 1) ? hi.x() : lo.x(), (corner & 2) ? hi.y() : lo.y(), (corner & 4) ? hi.z() : lo.z());
      const btVector3 local = bw.invXform(p);
      if (btFabs(local.x()) > h.x() || btFabs(local.y()) > h.y() || btFabs(local.z()) > h.z()) return false;
    }
    return true;
  }

  // Two convex shapes with their world bounds.
  static bool ConvexPairOverlap(const btConvexShape* a, const btTransform& aw, const btVector3& aLo, const btVector3& aHi,
                                const btConvexShape* b, const btTransform& bw, const btVector3& bLo, const btVector3& bHi) {
    bool known = false;
    bool touching = false;
    if (a->getShapeType() == SPHERE_SHAPE_PROXYTYPE) touching = SphereOverlap(a, aw, b, bw, known);
    else if (b->getShapeType() == SPHERE_SHAPE_PROXYTYPE) touching = SphereOverlap(b, bw, a, aw, known);
    if (known) return touching;
    if (BoxHolds(a, aw, bLo, bHi) || BoxHolds(b, bw, aLo, aHi)) return true;
    return ConvexOverlap(a, aw, b, bw);
  }

  // Closest point of triangle abc to p.
  static btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
    const btVector3 ab = b - a, ac = c - a, ap = p - a;
    const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const btVector3 bp = p - b;
    const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const btScalar vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - c;
    const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const btScalar denom = btScalar(1) / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
  }

  // Whether one triangle (in the mesh's frame) touches the convex shape: a sphere, the usual
  // sensing volume, by its distance to the centre; anything else by GJK.
  struct TriangleTest {
    const btConvexShape* convex = nullptr;
    btTransform convexInMesh;  // the convex shape's frame in the mesh's frame
    btScalar triangleMargin = 0;
    bool sphere = false;
    btScalar reach2 = 0;  // (sphere radius + triangle margin) squared
    bool operator()(const btVector3& a, const btVector3& b, const btVector3& c) const {
      if (sphere) {
        const btVector3& centre = convexInMesh.getOrigin();
        return (ClosestOnTriangle(centre, a, b, c) - centre).length2() <= reach2;
      }
      btTriangleShape t(a, b, c);
      t.setMargin(triangleMargin);
      return ConvexOverlap(convex, convexInMesh, &t, btTransform::getIdentity());
    }
  };

  // Bullet's own walk of a concave shape's triangles, for shapes without a tree we can walk.
  struct FirstTriangleHit : btTriangleCallback {
    const TriangleTest* test = nullptr;
    bool hit = false;
    void processTriangle(btVector3* tri, int, int) override {
      if (!hit) hit = (*test)(tri[0], tri[1], tri[2]);
    }
  };

  // The first triangle of a triangle-mesh tree inside the box [lo, hi] (mesh frame) that passes
  // the test. Bullet's walk cannot stop early, and a sensing volume that takes in a finely cut
  // mesh would otherwise fetch every triangle of it each step. walked is false when the tree is
  // not one this walk knows (the caller then asks Bullet).
  static bool AnyTriangleInTree(const btBvhTriangleMeshShape* mesh, const btVector3& lo, const btVector3& hi,
                                const TriangleTest& test, bool& walked) {
    walked = false;
    btOptimizedBvh* bvh = const_cast<btBvhTriangleMeshShape*>(mesh)->getOptimizedBvh();
    if (!bvh || !bvh->isQuantized()) return false;
    const auto& nodes = bvh->getQuantizedNodeArray();
    const btStridingMeshInterface* iface = mesh->getMeshInterface();
    if (!iface) return false;
    walked = true;
    if (nodes.size() == 0) return false;
    unsigned short qlo[3], qhi[3];
    bvh->quantizeWithClamp(qlo, lo, 0);
    bvh->quantizeWithClamp(qhi, hi, 1);
    const btVector3& scaling = iface->getScaling();
    // The root's escape index is the size of the whole tree.
    const int end = nodes[0].isLeafNode() ? 1 : nodes[0].getEscapeIndex();
    int lockedPart = -1;
    const unsigned char* vertexBase = nullptr;
    const unsigned char* indexBase = nullptr;
    int numVerts = 0, vertexStride = 0, indexStride = 0, numFaces = 0;
    PHY_ScalarType vertexType = PHY_FLOAT, indexType = PHY_INTEGER;
    bool hit = false;
    for (int i = 0; i < end && i < nodes.size();) {
      const btQuantizedBvhNode& n = nodes[i];
      const bool overlap = testQuantizedAabbAgainstQuantizedAabb(qlo, qhi, n.m_quantizedAabbMin, n.m_quantizedAabbMax);
      const bool leaf = n.isLeafNode();
      if (overlap && leaf) {
        const int part = n.getPartId();
        if (part != lockedPart) {
          if (lockedPart >= 0) iface->unLockReadOnlyVertexBase(lockedPart);
          iface->getLockedReadOnlyVertexIndexBase(&vertexBase, numVerts, vertexType, vertexStride, &indexBase,
                                                  indexStride, numFaces, indexType, part);
          lockedPart = part;
        }
        const int tri = n.getTriangleIndex();
        if (tri >= 0 && tri < numFaces) {
          const unsigned char* face = indexBase + static_cast<size_t>(tri) * static_cast<size_t>(indexStride);
          btVector3 v[3];
          bool ok = true;
          for (int j = 0; j < 3 && ok; ++j) {
            int index = 0;
            if (indexType == PHY_INTEGER) index = reinterpret_cast<const int*>(face)[j];
            else if (indexType == PHY_SHORT) index = reinterpret_cast<const unsigned short*>(face)[j];
            else if (indexType == PHY_UCHAR) index = face[j];
            else ok = false;
            if (!ok || index < 0 || index >= numVerts) {
              ok = false;
              break;
            }
            const unsigned char* at = vertexBase + static_cast<size_t>(index) * static_cast<size_t>(vertexStride);
            if (vertexType == PHY_FLOAT) {
              const float* f = reinterpret_cast<const float*>(at);
              v[j] = btVector3(f[0], f[1], f[2]) * scaling;
            } else if (vertexType == PHY_DOUBLE) {
              const double* d = reinterpret_cast<const double*>(at);
              v[j] = btVector3(btScalar(d[0]), btScalar(d[1]), btScalar(d[2])) * scaling;
            } else {
              ok = false;
            }
          }
          if (ok && test(v[0], v[1], v[2])) {
            hit = true;
            break;
          }
        }
      }
      if (overlap || leaf) ++i;
      else i += n.getEscapeIndex();
    }
    if (lockedPart >= 0) iface->unLockReadOnlyVertexBase(lockedPart);
    return hit;
  }

  // Whether a convex shape touches any triangle of a concave one (a triangle mesh), stopping at
  // the first: a trigger only needs to know, not where or how deep.
  static bool ConvexConcaveOverlap(const btConvexShape* convex, const btTransform& cw, const btConcaveShape* mesh,
                                   const btTransform& mw) {
    TriangleTest test;
    test.convex = convex;
    test.convexInMesh = mw.inverseTimes(cw);
    test.triangleMargin = mesh->getMargin();  // as the convex-concave contact algorithm uses it
    if (convex->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
      const btScalar reach = convex->getMargin() + test.triangleMargin;  // a sphere's margin is its radius
      test.sphere = true;
      test.reach2 = reach * reach;
    }
    btVector3 lo, hi;
    convex->getAabb(test.convexInMesh, lo, hi);
    const btVector3 pad(test.triangleMargin, test.triangleMargin, test.triangleMargin);
    lo -= pad;
    hi += pad;
    if (const auto* tree = dynamic_cast<const btBvhTriangleMeshShape*>(mesh)) {
      bool walked = false;
      const bool hit = AnyTriangleInTree(tree, lo, hi, test, walked);
      if (walked) return hit;
    }
    FirstTriangleHit cb;
    cb.test = &test;
    mesh->processAllTriangles(&cb, lo, hi);
    return cb.hit;
  }

  // Which colliders of a trigger pair overlap now. Convex shapes take GJK alone; a convex shape
  // against a triangle mesh stops at its first touching triangle (two concave shapes never
  // touch, as in the solver). Anything else goes through Bullet's pair test.
  void TriggerOverlaps(btCollisionObject* o0, btCollisionObject* o1, std::vector<std::pair<Collider*, Collider*>>& out) {
    Leaves(o0, leaves0);
    Leaves(o1, leaves1);
    bool handled = true;
    for (auto* list : {&leaves0, &leaves1})
      for (const Leaf& l : *list) handled = handled && (l.shape->isConvex() || l.shape->isConcave());
    if (!handled) {
      TriggerOverlap cb;
      cb.out = &out;
      cb.o0 = o0;
      cb.resolve = [this](const btCollisionObject* o, int part, int index) {
        const PhysicsProxy* p = ProxyOf(o);
        return p ? Resolve(p, o, part, index) : nullptr;
      };
      world.contactPairTest(o0, o1, cb);
      return;
    }
    for (const Leaf& a : leaves0) {
      if (!a.collider) continue;
      btVector3 aLo, aHi;
      a.shape->getAabb(a.world, aLo, aHi);
      for (const Leaf& b : leaves1) {
        if (!b.collider || a.collider == b.collider || !ChildPairAllowed(a.shape, b.shape)) continue;
        btVector3 bLo, bHi;
        b.shape->getAabb(b.world, bLo, bHi);
        if (!TestAabbAgainstAabb2(aLo, aHi, bLo, bHi)) continue;
        bool touching = false;
        if (a.shape->isConvex() && b.shape->isConvex())
          touching = ConvexPairOverlap(static_cast<const btConvexShape*>(a.shape), a.world, aLo, aHi,
                                       static_cast<const btConvexShape*>(b.shape), b.world, bLo, bHi);
        else if (a.shape->isConvex())
          touching = ConvexConcaveOverlap(static_cast<const btConvexShape*>(a.shape), a.world,
                                          static_cast<const btConcaveShape*>(b.shape), b.world);
        else if (b.shape->isConvex())
          touching = ConvexConcaveOverlap(static_cast<const btConvexShape*>(b.shape), b.world,
                                          static_cast<const btConcaveShape*>(a.shape), a.world);
        if (touching) {
          bool seen = false;
          for (auto& e : out) seen = seen || (e.first == a.collider && e.second == b.collider);
          if (!seen) out.emplace_back(a.collider, b.collider);
        }
      }
    }
  }

  // The pair record of a and b for this step (made on its first contact).
  size_t Touch(Collider* a, Collider* b, bool trigger) {
    const uint64_t key = PairKey(a->colliderId(), b->colliderId(), trigger);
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
      p->trigger = trigger;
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

  void CollectAndDispatch() {
    ++stamp;
    found.clear();
    foundPoints.clear();

    // Triggers: each asks the broad phase for what its box overlaps now, then the shapes are
    // tested; the table turns the answers into enter / stay / leave.
    triggerList.clear();
    for (Collider* c : colliders)
      if (c->state_->trigger && c->state_->inWorld && c->state_->object) triggerList.push_back(c);
    if (!std::is_sorted(triggerList.begin(), triggerList.end(), ByColliderId))
      std::sort(triggerList.begin(), triggerList.end(), ByColliderId);
    // The broad phase's boxes at the poses after the step (Bullet's own were taken before it);
    // the scene queries would ask for the same.
    if (!triggerList.empty() || triggerQuery.pairCount() > 0) world.updateAabbs();
    triggerQuery.Collect(triggerList, [this](Collider* t, std::vector<Collider*>& hits) { FindTriggerHits(t, hits); });

    // Contacts from the solver's manifolds; a pair's points may come from several manifolds
    // (compound children), so they are regrouped below.
    auto& raw = rawPoints;
    raw.clear();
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
        if (c0->state_->trigger || c1->state_->trigger) continue;  // found above
        const bool swap = c1->colliderId() < c0->colliderId();
        Collider* a = swap ? c1 : c0;
        Collider* b = swap ? c0 : c1;
        const btVector3 p = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5);
        // Points of one manifold nearly always belong to the same pair.
        if (a != lastA || b != lastB) {
          lastIndex = Touch(a, b, false);
          lastA = a;
          lastB = b;
          Pair& pair = *found[lastIndex].pair;
          if (found[lastIndex].pointCount == 0)
            pair.relativeVelocity = FromBt(PointVelocity(b, p) - PointVelocity(a, p));
        }
        // Bullet's normal points from object 1 towards object 0.
        const btVector3 normalA = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
        raw.push_back({lastIndex, {FromBt(p), FromBt(normalA), pt.getDistance()}});
        ++found[lastIndex].pointCount;
      }
    }
    // Regroup by pair (counting sort, keeps manifold order), at most kMaxPointsPerPair each.
    size_t offset = 0;
    for (Found& f : found) {
      f.firstPoint = offset;
      offset += f.pointCount;
      f.pointCount = 0;
    }
    foundPoints.resize(offset);
    for (const RawPoint& r : raw) {
      Found& f = found[r.pair];
      foundPoints[f.firstPoint + f.pointCount++] = r.point;
    }

    // Enter / stay now, exit after: a reader sees an end last. Triggers before contacts.
    events.clear();
    for (Found& f : found) {
      const size_t count = std::min(f.pointCount, kMaxPointsPerPair);
      f.pair->points.assign(foundPoints.begin() + static_cast<std::ptrdiff_t>(f.firstPoint),
                            foundPoints.begin() + static_cast<std::ptrdiff_t>(f.firstPoint + count));
      events.push_back({f.pair, f.entered ? 0 : 1});
    }
    const size_t contactEnds = events.size();
    for (auto& p : order) {
      if (!p->live || p->seenStep == stamp) continue;
      p->live = false;
      p->points.clear();
      ForgetPair(p->key);
      events.push_back({std::move(p), 2});
    }
    order.clear();
    for (const Found& f : found) order.push_back(f.pair);

    // Callbacks may end pairs (deactivating or destroying); such a pair is not sent again.
    std::vector<Event> now;
    now.swap(events);
    DispatchTriggers(triggerQuery.enterStay());
    for (size_t i = 0; i < contactEnds; ++i)
      if (now[i].pair->live) Dispatch(*now[i].pair, now[i].kind);
    DispatchTriggers(triggerQuery.leaves());
    for (size_t i = contactEnds; i < now.size(); ++i) Dispatch(*now[i].pair, now[i].kind);
    for (Event& e : now) RecyclePair(std::move(e.pair));
    now.clear();
    events.swap(now);
  }

  static bool ByColliderId(const Collider* x, const Collider* y) { return x->colliderId() < y->colliderId(); }

  // The colliders overlapping trigger t now: a box query over the broad phase, then the exact
  // test of the shapes in the box. A pair of two triggers is found from the lower id only.
  void FindTriggerHits(Collider* t, std::vector<Collider*>& hits) {
    btCollisionObject* to = t->state_->object.get();
    const PhysicsProxy* tp = ProxyOf(to);
    btVector3 lo, hi;
    to->getCollisionShape()->getAabb(to->getWorldTransform(), lo, hi);
    struct Gather : btDbvt::ICollide {
      std::vector<btCollisionObject*>* out = nullptr;
      void Process(const btDbvtNode* leaf) override {
        const btBroadphaseProxy* proxy = static_cast<const btDbvtProxy*>(leaf->data);
        out->push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
      }
    } gather;
    triggerCandidates.clear();
    gather.out = &triggerCandidates;
    const btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
    for (btDbvt& set : broadphase.m_sets)
      if (set.m_root) set.collideTVNoStackAlloc(set.m_root, box, triggerStack, gather);
    for (btCollisionObject* o : triggerCandidates) {
      if (o == to) continue;
      const PhysicsProxy* p = ProxyOf(o);
      if (!p || !TriggerPairAllowed(tp, p)) continue;
      if (IsTrigger(p) && p->collider && p->collider->colliderId() < t->colliderId()) continue;
      triggerOverlaps.clear();
      TriggerOverlaps(to, o, triggerOverlaps);
      for (auto& [mine, other] : triggerOverlaps)
        if (mine == t && other->state_) hits.push_back(other);
    }
  }

  // Sends trigger events in their order; one ended meanwhile (a collider left the world and
  // its pairs ended at once) is skipped.
  void DispatchTriggers(std::vector<TriggerQuery::Event>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].sent || list[i].ended) continue;
      list[i].sent = true;
      DispatchTrigger(list[i].a, list[i].b, list[i].kind, &list[i].ended);
    }
  }

  static bool Exists(const Collider* c) { return c && c->AliveToken() != nullptr; }

  // kind: 0 enter, 1 stay, 2 exit. The colliders' own objects hear it and, when different, the
  // objects of their bodies; a first, then b. ended turns true when a callback ends the pair
  // (then the other side heard the exit already).
  void DispatchTrigger(Collider* a, Collider* b, int kind, const bool* ended) {
    if (!Exists(a) || !Exists(b)) return;
    ++dispatchDepth;
    auto send = [kind](Collider* self, Collider* other) {
      GameObject* own = self->gameObject();
      Rigidbody* rb = self->state_ ? self->state_->body : nullptr;
      GameObject* bodyObject = rb && rb->IsAlive() ? rb->gameObject() : nullptr;
      for (GameObject* go : {own, bodyObject != own ? bodyObject : nullptr}) {
        if (!go) continue;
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
    send(a, b);
    if ((kind == 2 || !(ended && *ended)) && Exists(a) && Exists(b)) send(b, a);
    --dispatchDepth;
  }

  static GameObject* PartyOf(Collider* c) {
    Rigidbody* rb = c->state_ ? c->state_->body : nullptr;
    if (rb && rb->IsAlive()) return rb->gameObject();
    return c->gameObject();
  }

  // kind: 0 enter, 1 stay, 2 exit.
  void Dispatch(const Pair& p, int kind) {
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

  // Calls f on every listener; one removed by an earlier call (a joint destroyed by another's
  // callback) is skipped.
  template <class F>
  void ForEachListener(F&& f) {
    std::vector<PhysicsStepListener*> snapshot;
    snapshot.swap(listenerScratch);
    snapshot.assign(listeners.begin(), listeners.end());
    const unsigned long long removals = listenerRemovals;
    for (PhysicsStepListener* l : snapshot) {
      if (listenerRemovals != removals && std::find(listeners.begin(), listeners.end(), l) == listeners.end()) continue;
      Lifecycle::Guard([&] { f(l); });
    }
    snapshot.swap(listenerScratch);
  }

  // ---- removal -------------------------------------------------------------------------------
  void DetachEverything() {
    for (Collider* c : knownColliders) {
      Collider::State* s = c->state_;
      if (!s) continue;
      RemoveStandalone(c);
      s->registered = false;
      s->body = nullptr;
      s->world = nullptr;
    }
    for (int i = world.getNumConstraints() - 1; i >= 0; --i) world.removeConstraint(world.getConstraint(i));
    for (Rigidbody* rb : knownBodies) {
      Rigidbody::State* s = rb->state_;
      if (!s) continue;
      RemoveBodyFromWorld(s);
      s->body->setCollisionShape(s->emptyShape.get());
      s->compound.reset();
      s->colliders.clear();
      s->registered = false;
      s->world = nullptr;
    }
    for (auto& g : graveyard) RemoveBodyFromWorld(g.get());
    // Anything else someone added directly.
    for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i)
      world.removeCollisionObject(world.getCollisionObjectArray()[i]);
  }
};

PhysicsWorld::PhysicsWorld(Scene* scene) : scene_(scene), impl_(std::make_unique<Impl>(this)) {}

PhysicsWorld::~PhysicsWorld() {
  impl_->DetachEverything();
  impl_->graveyard.clear();
}

btDiscreteDynamicsWorld* PhysicsWorld::bullet() const { return &impl_->world; }
long long PhysicsWorld::stepCount() const { return impl_->steps; }

void PhysicsWorld::AddStepListener(PhysicsStepListener* l) {
  if (l && std::find(impl_->listeners.begin(), impl_->listeners.end(), l) == impl_->listeners.end())
    impl_->listeners.push_back(l);
}

void PhysicsWorld::RemoveStepListener(PhysicsStepListener* l) {
  auto& v = impl_->listeners;
  v.erase(std::remove(v.begin(), v.end(), l), v.end());
  ++impl_->listenerRemovals;
}

void PhysicsWorld::AddRigidbody(Rigidbody* rb) {
  Rigidbody::State* s = impl_->EnsureState(rb);
  if (s->registered) return;
  s->registered = true;
  s->shapeDirty = true;
  impl_->bodies.push_back(rb);
  ++impl_->bodiesVersion;
  impl_->attributionDirty = true;
  // Bodies under it may have taken its colliders; attribution fixes that at the next sync.
}

void PhysicsWorld::RemoveRigidbody(Rigidbody* rb, bool destroying) {
  Rigidbody::State* s = rb->state_;
  if (!s || s->world != this) return;
  Impl& m = *impl_;
  if (s->registered) {
    s->registered = false;
    m.bodies.erase(std::remove(m.bodies.begin(), m.bodies.end(), rb), m.bodies.end());
    ++m.bodiesVersion;
    m.attributionDirty = true;
  }
  m.RemoveBodyFromWorld(s);
  for (Collider* c : s->colliders)
    if (c->state_ && c->state_->body == rb) c->state_->body = nullptr;
  s->colliders.clear();
  s->body->setCollisionShape(s->emptyShape.get());
  s->compound.reset();
  s->shapeDirty = true;
  // Colliders that pointed at this body (triggers too) are re-attributed at the next sync.
  for (Collider* c : m.colliders)
    if (c->state_->body == rb) {
      m.RemoveStandalone(c);
      c->state_->body = nullptr;
      c->state_->proxy.rigidbody = nullptr;
    }
  m.ForEachListener([&](PhysicsStepListener* l) { l->OnBodyRemoved(rb); });
  if (!destroying) return;
  btRigidBody* b = s->body.get();
  for (int i = m.world.getNumConstraints() - 1; i >= 0; --i) {
    btTypedConstraint* c = m.world.getConstraint(i);
    if (&c->getRigidBodyA() == b || &c->getRigidBodyB() == b) m.world.removeConstraint(c);
  }
  m.knownBodies.erase(std::remove(m.knownBodies.begin(), m.knownBodies.end(), rb), m.knownBodies.end());
  s->proxy.rigidbody = nullptr;
  rb->state_ = nullptr;
  // A joint may still hold a constraint on this body: keep a body that was handed out
  // allocated until the world goes.
  if (s->exposed) m.graveyard.emplace_back(s);
  else delete s;
}

void PhysicsWorld::AddCollider(Collider* c) {
  Collider::State* s = impl_->EnsureState(c);
  if (s->registered) return;
  s->registered = true;
  s->layer = c->gameObject()->layer();
  s->trigger = c->isTrigger;
  s->body = nullptr;
  impl_->colliders.push_back(c);
  impl_->attributionDirty = true;
}

void PhysicsWorld::RemoveCollider(Collider* c) {
  Collider::State* s = c->state_;
  if (!s || s->world != this || !s->registered) return;
  Impl& m = *impl_;
  s->registered = false;
  m.colliders.erase(std::remove(m.colliders.begin(), m.colliders.end(), c), m.colliders.end());
  m.RemoveStandalone(c);
  if (Rigidbody* rb = s->body) {
    // Its shape must leave the body's compound now, before the collider can be deleted.
    auto& list = rb->state_->colliders;
    if (std::find(list.begin(), list.end(), c) != list.end()) {
      list.erase(std::remove(list.begin(), list.end(), c), list.end());
      m.RebuildBody(rb);
    }
  }
  s->body = nullptr;
  m.attributionDirty = true;
  m.EndPairsOf(c);
}

void PhysicsWorld::EnsureBody(Rigidbody* rb) {
  Rigidbody::State* s = impl_->EnsureState(rb);
  // Joints ask every step: nothing to build in the usual case.
  if (s->registered && (!s->inWorld || s->shapeDirty || impl_->attributionDirty)) impl_->SyncStructure();
  impl_->SyncBodyPose(rb);
}

void PhysicsWorld::ForgetCollider(Collider* c) {
  auto& v = impl_->knownColliders;
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
}

void PhysicsWorld::Step(float dt) {
  Impl& m = *impl_;
  m.lastDt = dt;
  m.PreSync(dt, true);
  m.ForEachListener([&](PhysicsStepListener* l) { l->PrePhysicsStep(); });
  m.SyncStructure();  // listeners may have made bodies
  m.ApplyDrag(dt);
  m.world.stepSimulation(dt, 0, dt);
  m.WriteBack();
  m.SyncStandalonePoses();  // triggers carried by bodies are tested where the bodies are now
  ++m.steps;
  m.ForEachListener([&](PhysicsStepListener* l) { l->PostPhysicsStep(); });
  m.CollectAndDispatch();
}

// Used by the queries: the world as the transforms say it is now.
void PhysicsWorldSyncForQuery(PhysicsWorld* w) {
  w->impl()->PreSync(0, false);
  w->impl()->world.updateAabbs();
}

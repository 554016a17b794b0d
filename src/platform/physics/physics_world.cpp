/*
 * Keeps one scene's Bullet world in step with its Rigidbody and Collider components. Add and
 * remove calls mostly edit lists and set dirty flags; the structure sync acts on those flags at
 * the next step or when EnsureBody needs a body at once. Step brings transforms in, runs the
 * listeners, advances Bullet, writes poses out and dispatches contacts last. Removal does its work
 * immediately, because a component may be deleted right after it.
 */
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include "platform/frame_budget.h"
#include "platform/debug.h"
#include "platform/lifecycle.h"
#include "platform/physics/physics.h"
#include "physics_internal.h"
#include "platform/physics/physics_step_listener.h"
#include "physics_world_impl.h"
#include "platform/scene.h"

// ---- helpers shared with the components --------------------------------------------------------
namespace PhysicsDetail {
btTransform TransformFrame(const Transform* t) { return ToBt(t->position(), t->rotation()); }

// Inertia for a mass of 1, so a caller can scale it by the real mass. Shapes that are neither
// convex nor compound use their bounding box: extents 1, 2, 3 give (13, 10, 5) / 12. A null shape
// gets 1/6 per axis, the value of a unit cube.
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
  // The negated comparison also catches NaN, so zero, negative, NaN and infinite components all
  // become a tiny positive value that can be inverted.
  for (int i = 0; i < 3; ++i)
    if (!(inertia[i] > 1e-9f) || !std::isfinite(inertia[i])) inertia[i] = 1e-9f;
  return inertia;
}

// The shape centre goes through the full transform, scale included, while the shape's own rotation
// is applied after the object's.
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
PhysicsWorld::Impl::Impl(PhysicsWorld* o) : owner(o) {
  world.setGravity(btVector3(0, -9.81f, 0));
  world.getSolverInfo().m_numIterations = 10;
  world.getDispatchInfo().m_allowedCcdPenetration = 0.01f;
  // These two hooks are Bullet globals shared by every world in the process. They are needed
  // because the broadphase sees a compound as one object, while filtering has to work on its child
  // shapes.
  gCompoundChildShapePairCallback = &ChildPairAllowed;
  gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
}

// Calls f on a snapshot, so listeners may add or remove listeners from inside a callback. One
// added during the pass is first called on the next pass.
template <class F>
void PhysicsWorld::Impl::ForEachListener(F&& f) {
  std::vector<PhysicsStepListener*> snapshot;
  // Taking the scratch vector reuses its capacity, and a nested call finds an empty scratch
  // instead of overwriting this snapshot.
  snapshot.swap(listenerScratch);
  snapshot.assign(listeners.begin(), listeners.end());
  const unsigned long long removals = listenerRemovals;
  for (PhysicsStepListener* l : snapshot) {
    // The list is searched only once a removal has happened during this pass; a listener that has
    // gone may already be destroyed and must not be called.
    if (listenerRemovals != removals && std::find(listeners.begin(), listeners.end(), l) == listeners.end()) continue;
    Lifecycle::Guard([&] { f(l); });
  }
  snapshot.swap(listenerScratch);
}

// Unhooks all components from the world before it dies. Colliders go first, then constraints, then
// the bodies those constraints refer to. States stay allocated with a null world, since their
// components may outlive it.
void PhysicsWorld::Impl::DetachEverything() {
  for (Collider* c : knownColliders) {
    Collider::State* s = c->state_;
    if (!s) continue;
    RemoveStandalone(c);
    s->registered = false;
    s->body = nullptr;
    s->world = nullptr;
  }
  // Walks backwards because each removal shrinks the list.
  for (int i = world.getNumConstraints() - 1; i >= 0; --i) world.removeConstraint(world.getConstraint(i));
  for (Rigidbody* rb : knownBodies) {
    Rigidbody::State* s = rb->state_;
    if (!s) continue;
    RemoveBodyFromWorld(s);
    // The body must stop pointing at the compound before the next line frees it.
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

PhysicsWorld::PhysicsWorld(Scene* scene) : scene_(scene), impl_(std::make_unique<Impl>(this)) {}

PhysicsWorld::~PhysicsWorld() {
  // Retired bodies have to leave the Bullet world before the graveyard frees them.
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
  // Tells a ForEachListener pass in progress that its snapshot may hold a removed listener.
  ++impl_->listenerRemovals;
}

// Only lists the body and marks it; entering the Bullet world is left to the structure sync.
// Adding it twice has no effect.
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

// Disabling keeps the state so the body can be added again; destroying also gives the state up. A
// body that was disabled first still passes the check below, because its state keeps this world,
// and skips just the list removal.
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
      // The loop above cleared the colliders in the body's own list, so those matched here refer
      // to the body without being in it.
      m.RemoveStandalone(c);
      c->state_->body = nullptr;
      c->state_->proxy.rigidbody = nullptr;
    }
  // Listeners hear this while the state still exists, so they can take their own constraints out
  // before the sweep below removes what is left.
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
  // The owning body is found by attribution at the next sync, not here.
  s->body = nullptr;
  impl_->colliders.push_back(c);
  impl_->attributionDirty = true;
}

// Takes the collider out at once, whether it stands alone or is part of a body's compound.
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
  // Exits must be reported now, while both objects of each pair still exist.
  m.EndPairsOf(c);
}

// Structure is synced only for a registered body with something pending, but the pose is refreshed
// on every call, so a joint builds on the current transform.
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
  FrameBudget::Scope simulation(FrameBudget::kSimulation);
  Impl& m = *impl_;
  m.lastDt = dt;
  m.PreSync(dt, true);
  m.ForEachListener([&](PhysicsStepListener* l) { l->PrePhysicsStep(); });
  m.SyncStructure();  // listeners may have made bodies
  m.ApplyDrag(dt);
  // With zero substeps Bullet drops its time accumulator and advances by exactly dt: a dt of 0.02
  // is one step of 0.02, with no remainder carried over.
  m.world.stepSimulation(dt, 0, dt);
  m.WriteBack();
  m.SyncStandalonePoses();  // triggers carried by bodies are tested where the bodies are now
  ++m.steps;
  m.ForEachListener([&](PhysicsStepListener* l) { l->PostPhysicsStep(); });
  // Runs last, so callbacks see the written-back poses and the new step count.
  m.CollectAndDispatch();
}

// Used by the queries: the world as the transforms say it is now.
void PhysicsWorldSyncForQuery(PhysicsWorld* w) {
  w->impl()->PreSync(0, false);
  // Bodies moved outside a step still have their old broadphase boxes, and queries would miss them
  // without this.
  w->impl()->world.updateAabbs();
}

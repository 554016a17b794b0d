// Components into Bullet and back: bodies and their shapes from colliders, attribution of
// colliders to bodies, standalone static and trigger objects, poses before and after a step.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/debug.h"
#include "physics_world_impl.h"
#include "platform/scene.h"

using namespace PhysicsDetail;

namespace {
// A transform write moving a body farther than this is a jump, not motion.
constexpr btScalar kTeleportDistance = 0.1f;
constexpr btScalar kTeleportAngle = 0.17f;  // about 10 degrees
}  // namespace

namespace PhysicsDetail {
// Bullet calls this after its solver has run, so contact impulses may have pushed a spin past a
// cap applied earlier, such as the one in ApplyDrag. Capping again here bounds the rotation that
// is about to be integrated into the pose.
void GameDynamicsWorld::integrateTransforms(btScalar timeStep) {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* b = m_nonStaticRigidBodies[i];
    const PhysicsProxy* p = ProxyOf(b);
    // Kinematic bodies are skipped because their poses are set from their transforms, not
    // integrated from a velocity.
    if (!p || p->kind != PhysicsProxy::Kind::Body || !p->rigidbody || b->isKinematicObject()) continue;
    // A negative maximum counts as 0, which stops the spin altogether.
    const btScalar limit = std::max(0.f, p->rigidbody->maxAngularVelocity);
    const btVector3 w = b->getAngularVelocity();
    const btScalar len = w.length();
    // Scaling the whole vector keeps the spin axis: with a limit of 7 and a length of 14 the
    // factor is 0.5.
    if (len > limit && len > 0) b->setAngularVelocity(w * (limit / len));
  }
  btDiscreteDynamicsWorld::integrateTransforms(timeStep);
}
}  // namespace PhysicsDetail

// ---- bodies ---------------------------------------------------------------------------------
Rigidbody::State* PhysicsWorld::Impl::EnsureState(Rigidbody* rb) {
  // The state is created once per Rigidbody. The new body wears the empty shape and stays out of
  // the world; SyncStructure gives it its real shape and adds it.
  if (rb->state_) return rb->state_;
  auto* s = new Rigidbody::State();
  s->world = owner;
  s->emptyShape = std::make_unique<btEmptyShape>();
  // Bullet reads mass 0 as immovable, hence the small positive floor. The starting inertia, mass /
  // 6 per axis, is that of a solid cube of side 1.
  btRigidBody::btRigidBodyConstructionInfo info(std::max(rb->mass, 1e-7f), nullptr, s->emptyShape.get(),
                                                btVector3(1, 1, 1) * std::max(rb->mass, 1e-7f) / 6);
  info.m_friction = 0.6f;
  info.m_restitution = 0;
  info.m_linearDamping = 0;
  info.m_angularDamping = 0;
  s->body = std::make_unique<btRigidBody>(info);
  // Bullet never puts the body to sleep, so a changed transform or velocity needs no wake-up call.
  s->body->setActivationState(DISABLE_DEACTIVATION);
  s->body->setSleepingThresholds(0, 0);
  s->proxy.kind = PhysicsProxy::Kind::Body;
  s->proxy.rigidbody = rb;
  s->proxy.dynamic = !rb->isKinematic;
  s->proxy.layers = 1u << rb->gameObject()->layer();
  s->body->setUserPointer(&s->proxy);
  s->body->setWorldTransform(TransformFrame(rb->transform()));
  s->body->setInterpolationWorldTransform(s->body->getWorldTransform());
  // ApplyProps reads rb->state_, so the pointer has to be set before that call.
  rb->state_ = s;
  knownBodies.push_back(rb);
  ApplyProps(rb, true);
  return s;
}

// Adding and removing both test inWorld, so callers may repeat either without tracking where the
// body is.
void PhysicsWorld::Impl::AddBodyToWorld(Rigidbody::State* s) {
  if (s->inWorld) return;
  // With every group and mask bit set, Bullet's own group test rejects no pair; the layers travel
  // in the proxy instead.
  world.addRigidBody(s->body.get(), -1, -1);
  s->inWorld = true;
}
void PhysicsWorld::Impl::RemoveBodyFromWorld(Rigidbody::State* s) {
  if (!s->inWorld) return;
  world.removeRigidBody(s->body.get());
  s->inWorld = false;
}

// Copies mass, kinematic state and gravity use to Bullet when one of them differs from what was
// last applied. force is for callers that changed something this comparison doesn't see, such as
// the inertia in RebuildBody.
void PhysicsWorld::Impl::ApplyProps(Rigidbody* rb, bool force) {
  Rigidbody::State* s = rb->state_;
  const float mass = std::max(rb->mass, 1e-7f);
  // The unclamped mass is remembered so that a mass left at -1 is not logged again on later calls.
  if (rb->mass != s->rawMass) {
    if (!(rb->mass > 0)) Debug::Log("Rigidbody mass must be positive on " + rb->gameObject()->name);
    s->rawMass = rb->mass;
  }
  // The clamped mass is compared, so going from 0 to -5 changes nothing for Bullet: both end up as
  // 1e-7.
  if (!force && s->appliedOnce && mass == s->appliedMass && rb->isKinematic == s->appliedKinematic &&
      rb->useGravity == s->appliedGravity)
    return;
  const bool wasIn = s->inWorld;
  const bool kinematicChange = s->appliedOnce && rb->isKinematic != s->appliedKinematic;
  // Leaving the world drops the pairs and contacts made while the body was of the other kind. The
  // first application is not a change, as nothing has been applied yet to compare with.
  if (kinematicChange) RemoveBodyFromWorld(s);
  btRigidBody* b = s->body.get();
  int flags = b->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (rb->isKinematic) {
    b->setMassProps(0, btVector3(0, 0, 0));
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
  } else {
    // unitInertia is the inertia for mass 1 and scales linearly: 1/6 per axis at mass 3 gives 0.5.
    b->setMassProps(mass, s->unitInertia * mass);
  }
  // This must follow setMassProps, which marks a body of mass 0 as static. Writing the flags
  // prepared above clears that mark again, leaving a kinematic body kinematic and not static.
  b->setCollisionFlags(flags);
  if (rb->useGravity && !rb->isKinematic) {
    b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    b->setGravity(world.getGravity());
  } else {
    // Zeroing the gravity is not enough: without this flag, addRigidBody would give a dynamic body
    // the world's gravity again the next time it is added.
    b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b->setGravity(btVector3(0, 0, 0));
  }
  // Refreshes the world-space inverse inertia, which Bullet derives from the local inertia set
  // above and the current rotation.
  b->updateInertiaTensor();
  s->proxy.dynamic = !rb->isKinematic;
  s->appliedMass = mass;
  s->appliedKinematic = rb->isKinematic;
  s->appliedGravity = rb->useGravity;
  s->appliedOnce = true;
  if (kinematicChange && wasIn) AddBodyToWorld(s);
}

// Builds the shape of each attached collider, derives the centre of mass and inertia from them,
// and puts the body back at the transform's pose. Bullet's body origin is the centre of mass, so
// comLocal keeps the offset from the transform to it.
void PhysicsWorld::Impl::RebuildBody(Rigidbody* rb) {
  Rigidbody::State* s = rb->state_;
  s->shapeDirty = false;
  const btTransform frame = TransformFrame(rb->transform());
  const btTransform invFrame = frame.inverse();
  const bool dynamic = !rb->isKinematic;
  // Out of the world and off the old shapes before any child shape is replaced.
  const bool wasIn = s->inWorld;
  RemoveBodyFromWorld(s);
  s->body->setCollisionShape(s->emptyShape.get());
  // The compound holds plain pointers to the child shapes, and BuildShape below may replace those.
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
    // The pose relative to the body is kept so that PreSync can tell a child that moved against
    // its body from one merely carried along.
    c->state_->framePos = FromBt(local.getOrigin());
    c->state_->frameRot = FromBt(local.getRotation());
    c->state_->syncedVersion = c->transform()->version();
    children.push_back({c, local, std::max(c->Volume(c->transform()->lossyScale()), 0.f)});
    layers |= 1u << c->state_->layer;
  }
  // A body without usable colliders still needs a layer, so it takes that of its own object.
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
    // With a compound the proxy's collider stays null; there the child shapes lead to their
    // colliders through the user pointer set in BuildShape.
    s->proxy.collider = children[0].c;
  } else {
    float total = 0;
    for (auto& ch : children) total += ch.volume;
    btVector3 com(0, 0, 0);
    std::vector<float> share(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
      // Mass is shared out by volume: volumes 3 and 1 get 0.75 and 0.25. If the total is
      // practically zero, the children share equally, which avoids dividing by zero.
      share[i] = total > 1e-12f ? children[i].volume / total : 1.f / static_cast<float>(children.size());
      com += children[i].local.getOrigin() * share[i];
    }
    // A centre set by the user replaces the computed one before the tensor is summed, so the
    // inertia is taken about the centre really used.
    if (s->hasUserCom) com = ToBt(s->userCom);
    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (size_t i = 0; i < children.size(); ++i) {
      const btVector3 d = UnitInertia(children[i].c->state_->shape.get()) * share[i];
      const btMatrix3x3& r = children[i].local.getBasis();
      btMatrix3x3 diag(d.x(), 0, 0, 0, d.y(), 0, 0, 0, d.z());
      // Turns the child's diagonal inertia from its own axes into those of the transform, so that
      // the children's tensors can be added.
      btMatrix3x3 rotated = r * diag * r.transpose();
      const btVector3 o = children[i].local.getOrigin() - com;
      const btScalar o2 = o.length2();
      // Parallel axis theorem: a share of 0.5 at offset (2, 0, 0) adds 0.5 * 4 = 2 about y and z
      // and nothing about x.
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) rotated[k][l] += share[i] * ((k == l ? o2 : 0) - o[k] * o[l]);
      for (int k = 0; k < 3; ++k) tensor[k] = tensor[k] + rotated[k];
    }
    btMatrix3x3 principal;
    // Bullet stores a body's inertia as three diagonal values, so the body frame is turned onto
    // the principal axes. The call leaves tensor diagonal and puts the rotation in principal.
    tensor.diagonalize(principal, btScalar(1e-5), 20);
    s->comLocal = btTransform(principal, com);
    s->unitInertia = btVector3(tensor[0][0], tensor[1][1], tensor[2][2]);
    // Bullet takes an inertia of 0 as infinite, which would lock that axis. The negated comparison
    // also catches NaN.
    for (int k = 0; k < 3; ++k)
      if (!(s->unitInertia[k] > 1e-9f)) s->unitInertia[k] = 1e-9f;
    // The flag turns on the compound's bounding volume tree, used from five children up.
    s->compound = std::make_unique<btCompoundShape>(children.size() > 4);
    const btTransform invCom = s->comLocal.inverse();
    // Child poses are re-expressed from the centre of mass: with no rotation, a centre at x = 1
    // puts a child at x = 3 at 2.
    for (auto& ch : children) s->compound->addChildShape(invCom * ch.local, ch.c->state_->shape.get());
    shape = s->compound.get();
  }
  s->comLocalInverse = s->comLocal.inverse();
  s->body->setCollisionShape(shape);
  s->proxy.layers = layers;
  // Keep the transform where it is; the body frame moved with the centre of mass.
  const btTransform bodyWorld = frame * s->comLocal;
  s->body->setWorldTransform(bodyWorld);
  s->body->setInterpolationWorldTransform(bodyWorld);
  s->syncedVersion = rb->transform()->version();
  // Forced because the inertia may be new although mass, kinematic state and gravity are
  // unchanged.
  ApplyProps(rb, true);
  // A registered body enters the world here even if it was not in it before.
  if (wasIn || s->registered) AddBodyToWorld(s);
}

// ---- colliders ------------------------------------------------------------------------------
Collider::State* PhysicsWorld::Impl::EnsureState(Collider* c) {
  if (c->state_) return c->state_;
  auto* s = new Collider::State();
  s->world = owner;
  s->layer = c->gameObject()->layer();
  c->state_ = s;
  knownColliders.push_back(c);
  return s;
}

// Brings the collider's shape up to date and returns whether it has one. The result is cached by
// geometry key, scale and body kind, so a failed build is remembered too and not retried until one
// of them changes.
bool PhysicsWorld::Impl::BuildShape(Collider* c, bool forDynamic) {
  Collider::State* s = EnsureState(c);
  const unsigned long long key = c->GeometryKey();
  const Vector3 scale = c->transform()->lossyScale();
  if (s->hasBuilt && s->builtKey == key && s->builtScale == scale && s->builtForDynamic == forDynamic)
    return s->shape != nullptr;
  // A shape in use by a standalone object must leave the world before it is replaced.
  const bool standaloneIn = s->inWorld;
  if (standaloneIn) RemoveStandalone(c);
  // Updating in place is tried only if nothing but the geometry key changed. If UpdateShape
  // declines, a new shape is created below.
  const bool inPlace = s->hasBuilt && s->shape && s->builtScale == scale && s->builtForDynamic == forDynamic &&
                       c->UpdateShape(s->shape.get(), scale, forDynamic);
  if (!inPlace) s->shape.reset(c->CreateShape(scale, forDynamic));
  if (s->shape) s->shape->setUserPointer(c);
  s->builtKey = key;
  s->builtScale = scale;
  s->builtForDynamic = forDynamic;
  s->hasBuilt = true;
  // If the new geometry gives no shape, the collider stays out; PreSync adds it once a later build
  // succeeds.
  if (standaloneIn && s->shape) AddStandalone(c);
  return s->shape != nullptr;
}

void PhysicsWorld::Impl::RemoveStandalone(Collider* c) {
  Collider::State* s = c->state_;
  if (s && s->inWorld) {
    // A trigger has no broad-phase handle since it was never added to Bullet's world; for it only
    // the flag is cleared.
    if (s->object->getBroadphaseHandle()) world.removeCollisionObject(s->object.get());
    s->inWorld = false;
  }
}

void PhysicsWorld::Impl::AddStandalone(Collider* c) {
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
  // Set on every call, since BuildShape may have replaced the shape while the object was out.
  s->object->setCollisionShape(s->shape.get());
  s->object->setWorldTransform(ColliderWorldFrame(c));
  s->object->setInterpolationWorldTransform(s->object->getWorldTransform());
  s->syncedVersion = c->transform()->version();
  if (!s->inWorld) {
    // A trigger stays out of Bullet's world: its overlaps come from the trigger query, and the
    // scene queries that want triggers ask it apart. Bullet would keep a wide sensing volume
    // in its broad phase and pair it with everything around it every step.
    if (!s->trigger) world.addCollisionObject(s->object.get(), -1, -1);
    // For a trigger this means that its object is set up and its pose is kept current, not that
    // Bullet knows it. Code that needs the latter tests the broad-phase handle.
    s->inWorld = true;
  }
}

// Searches from the collider's own object up to the root, so the nearest usable body wins. Bodies
// that are unregistered or about to be destroyed are passed over, and the collider falls to one
// further up or to none.
Rigidbody* PhysicsWorld::Impl::FindBody(const Collider* c) {
  for (const Transform* t = c->transform(); t; t = t->parent())
    for (auto& comp : t->gameObject()->components()) {
      auto* rb = dynamic_cast<Rigidbody*>(comp.get());
      if (rb && rb->state_ && rb->state_->registered && !rb->IsDestroyRequested()) return rb;
    }
  return nullptr;
}

// Decides which body owns which collider, then rebuilds what that changed. The attribution part
// runs only when marked dirty; the two loops at the end run on every call.
void PhysicsWorld::Impl::SyncStructure() {
  if (attributionDirty) {
    attributionDirty = false;
    std::unordered_map<Rigidbody*, std::vector<Collider*>> lists;
    for (Collider* c : colliders) {
      Collider::State* s = c->state_;
      s->parent = c->transform()->parent();
      s->trigger = c->isTrigger;
      s->body = FindBody(c);
      if (!s->trigger && s->body) {
        // The shape is about to become part of a body, so the standalone object using it has to
        // leave first.
        RemoveStandalone(c);
        lists[s->body].push_back(c);
      }
    }
    for (Rigidbody* rb : bodies) {
      auto it = lists.find(rb);
      std::vector<Collider*> next = it == lists.end() ? std::vector<Collider*>() : std::move(it->second);
      // Lists are filled in the order of colliders, so an unchanged set in unchanged order
      // compares equal and spares the rebuild.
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
      // Solid colliders with a body were dealt with in RebuildBody. What remains are triggers,
      // with or without a body, and solid colliders without one.
      if (!s->trigger && s->body) continue;
      if (!BuildShape(c, false)) continue;
      const PhysicsProxy::Kind kind = s->trigger ? PhysicsProxy::Kind::Trigger : PhysicsProxy::Kind::Static;
      if (!s->inWorld || s->proxy.kind != kind || s->proxy.rigidbody != s->body) {
        RemoveStandalone(c);
        AddStandalone(c);
      }
    }
  }
  // Catches bodies marked by PreSync for a changed shape while the attribution stayed the same;
  // those rebuilt above are no longer dirty.
  for (Rigidbody* rb : bodies)
    if (rb->state_->shapeDirty) RebuildBody(rb);
  for (Rigidbody* rb : bodies) AddBodyToWorld(rb->state_);
}

void PhysicsWorld::Impl::SyncBodyPose(Rigidbody* rb) {
  Rigidbody::State* s = rb->state_;
  const unsigned long long version = rb->transform()->version();
  if (version == s->syncedVersion) return;
  const btTransform target = TransformFrame(rb->transform()) * s->comLocal;
  s->body->setWorldTransform(target);
  // For a kinematic body the interpolation pose stays behind on purpose: Bullet derives its
  // velocity from the gap between that pose and the new one.
  if (!rb->isKinematic) s->body->setInterpolationWorldTransform(target);
  s->syncedVersion = version;
}

// ---- per-step sync ----------------------------------------------------------------------------
void PhysicsWorld::Impl::PreSync(float dt, bool stepping) {
  // The first loop only marks bodies for rebuilding, while standalone shapes are rebuilt on the
  // spot. SyncStructure then does the marked work before any body pose is pushed.
  for (Collider* c : colliders) {
    Collider::State* s = c->state_;
    if (c->isTrigger != s->trigger || c->transform()->parent() != s->parent) attributionDirty = true;
    const int layer = c->gameObject()->layer();
    if (layer != s->layer) {
      s->layer = layer;
      if (s->body && !s->trigger) {
        Rigidbody::State* bs = s->body->state_;
        uint32_t layers = 0;
        // A body carries the layers of all its colliders as bits: layers 2 and 5 give 4 | 32 = 36.
        for (Collider* other : bs->colliders) layers |= 1u << other->state_->layer;
        bs->proxy.layers = layers ? layers : 1u << s->body->gameObject()->layer();
      } else {
        s->proxy.layers = 1u << layer;
      }
      // Cleaning the pairs frees their cached algorithms and contacts, so contacts made under the
      // old layer do not outlive the change.
      btCollisionObject* o = s->inWorld ? s->object.get() : nullptr;
      if (o && o->getBroadphaseHandle())
        broadphase.getOverlappingPairCache()->cleanProxyFromPairs(o->getBroadphaseHandle(), &dispatcher);
      if (s->body && s->body->state_->inWorld && s->body->state_->body->getBroadphaseHandle())
        broadphase.getOverlappingPairCache()->cleanProxyFromPairs(s->body->state_->body->getBroadphaseHandle(),
                                                                  &dispatcher);
    }
    const unsigned long long version = c->transform()->version();
    const bool moved = version != s->syncedVersion;
    // The geometry key is compared every time, since a mesh can change without a transform write;
    // the scale is only looked at after one.
    const bool geometry = c->GeometryKey() != s->builtKey || (moved && c->transform()->lossyScale() != s->builtScale);
    if (s->body && !s->trigger) {
      if (geometry) {
        s->body->state_->shapeDirty = true;
      } else if (moved && c->gameObject() != s->body->gameObject()) {
        // A child collider moved against its body?
        const btTransform local =
            TransformFrame(s->body->transform()).inverse() * ColliderWorldFrame(c);
        // The pose is compared with that of the last rebuild, so slow drift adds up until it
        // counts. The absolute value is needed because q and -q are the same rotation; the limit
        // corresponds to about 0.16 degrees.
        if (glm::length(FromBt(local.getOrigin()) - s->framePos) > 1e-5f ||
            std::abs(glm::dot(FromBt(local.getRotation()), s->frameRot)) < 1 - 1e-6f)
          s->body->state_->shapeDirty = true;
        s->syncedVersion = version;
      }
    } else if (geometry && s->hasBuilt) {
      BuildShape(c, false);
      // Covers a collider whose earlier build gave no shape; BuildShape re-adds only what was in
      // before.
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
    // Taken before the pose is overwritten: both the jump test and the kinematic velocity measure
    // from here.
    const btTransform before = b->getWorldTransform();
    if (version != s->syncedVersion || s->hasMovePosition || s->hasMoveRotation) {
      // A transform write takes precedence over the body's own pose as the base. A pending move
      // then replaces position, rotation or both, so moving only the position keeps the base
      // rotation.
      btTransform frame = version != s->syncedVersion ? TransformFrame(rb->transform())
                                                      : before * s->comLocalInverse;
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
        // A kinematic body's speed is its displacement over the step: 0.5 units in 0.02 s gives
        // 25. A dt of 0 gives zero instead of a division by it.
        s->preLinear = dt > 0 ? (b->getWorldTransform().getOrigin() - before.getOrigin()) / dt : btVector3(0, 0, 0);
        s->preAngular = btVector3(0, 0, 0);
      }
    }
  }

  SyncStandalonePoses();
}

// Triggers are covered as well, because AddStandalone sets inWorld for them too. Solid colliders
// of a body are skipped, as their pose comes with the body.
void PhysicsWorld::Impl::SyncStandalonePoses() {
  for (Collider* c : colliders) {
    Collider::State* s = c->state_;
    if (!s->inWorld || !s->object) continue;
    const unsigned long long version = c->transform()->version();
    if (version == s->syncedVersion) continue;
    s->object->setWorldTransform(ColliderWorldFrame(c));
    s->syncedVersion = version;
  }
}

void PhysicsWorld::Impl::ApplyDrag(float dt) {
  int iterations = 0;
  for (Rigidbody* rb : bodies) {
    Rigidbody::State* s = rb->state_;
    if (rb->isKinematic) continue;
    // Bullet has one iteration count for the whole world, so the most demanding dynamic body sets
    // it. A body asking for 6 + 1 = 7 still gets the minimum of 10 applied below.
    iterations = std::max(iterations, std::max(1, rb->solverIterations) + std::max(0, rb->solverVelocityIterations));
    btRigidBody* b = s->body.get();
    // Drag 2 at dt 0.02 keeps 0.96 of the velocity. At drag 60 the factor would be -0.2; the clamp
    // to 0 stops the body instead of reversing it.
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
    s->preRotation = b->getWorldTransform().getRotation();
  }
  world.getSolverInfo().m_numIterations = std::max(10, std::min(iterations, 255));
  // The loop above skips kinematic bodies, so their starting pose is recorded here; their velocity
  // was already set in PreSync.
  for (Rigidbody* rb : bodies)
    if (rb->isKinematic) {
      rb->state_->preCom = rb->state_->body->getCenterOfMassPosition();
      rb->state_->preRotation = rb->state_->body->getWorldTransform().getRotation();
    }
}

// Copies the simulated poses to the transforms, parents before children: moving a parent carries
// its children along, so a child's own pose has to be written last to hold.
void PhysicsWorld::Impl::WriteBack() {
  if (bodies.empty()) return;
  auto& ordered = writeOrder;
  // The order only changes with the bodies or the tree.
  if (writeOrderBodies != bodiesVersion || writeOrderHierarchy != Transform::hierarchyVersion()) {
    writeOrderBodies = bodiesVersion;
    writeOrderHierarchy = Transform::hierarchyVersion();
    ordered.clear();
    for (Rigidbody* rb : bodies) {
      int depth = 0;
      // Counts every ancestor, with or without a body, so an ancestor always has a smaller depth
      // than its descendants.
      for (const Transform* t = rb->transform()->parent(); t; t = t->parent()) ++depth;
      ordered.emplace_back(depth, rb);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](auto& x, auto& y) { return x.first < y.first; });
  }
  for (auto& [depth, rb] : ordered) {
    Rigidbody::State* s = rb->state_;
    // Undoes the centre of mass offset, since the transform's origin may lie elsewhere.
    const btTransform frame = s->body->getWorldTransform() * s->comLocalInverse;
    rb->transform()->SetPositionAndRotation(FromBt(frame.getOrigin()), FromBt(frame.getRotation()));
  }
  // Versions are read only after every pose is written, because a later write could still change
  // them. Without this, PreSync would take the simulation's own results for outside moves. A
  // body's triggers are not in its list, so SyncStandalonePoses still sees them as moved.
  for (Rigidbody* rb : bodies) {
    Rigidbody::State* s = rb->state_;
    s->syncedVersion = rb->transform()->version();
    for (Collider* c : s->colliders) c->state_->syncedVersion = c->transform()->version();
  }
}

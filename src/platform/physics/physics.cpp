/*
 * Answers raycasts and sphere overlaps across the physics worlds of the active and persistent
 * scenes, and keeps the table of which layers collide. Each query syncs a world before testing it,
 * runs Bullet's own test, then asks the triggers one by one if they are wanted. Filtering happens
 * twice: a coarse pass over a whole object's layers, then an exact one on the collider that was
 * hit. Queries go by the caller's mask alone and do not consult the layer table.
 */
#include "platform/physics/physics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "platform/debug.h"
#include "physics_internal.h"
#include "physics_world_impl.h"
#include "platform/physics/physics_world.h"
#include "platform/scene.h"

void PhysicsWorldSyncForQuery(PhysicsWorld* w);

namespace {
constexpr int kKnockedDownLayer = 11;

// collides[a] has bit b set when layers a and b collide.
std::array<uint32_t, 32> DefaultMatrix() {
  std::array<uint32_t, 32> m;
  m.fill(0xffffffffu);
  // Knocked-down fighters' parts ignore each other (and so their own rig's other parts), but
  // still lie on the floor and are hit by everything else. A rig whose living layer ignores
  // itself would otherwise start colliding with itself the moment it falls, and overlapping
  // limbs would burst apart.
  m[kKnockedDownLayer] &= ~(1u << kKnockedDownLayer);
  return m;
}
// One table for the whole process, so changes outlast a scene switch until
// ResetLayerCollisionMatrix is called.
std::array<uint32_t, 32> g_matrix = DefaultMatrix();

bool ValidLayer(int l) { return l >= 0 && l < 32; }

// The active scene's world comes first, which settles ties in Raycast and the order of overlap
// results. Scenes without a world are left out.
std::vector<PhysicsWorld*> QueryWorlds() {
  std::vector<PhysicsWorld*> out;
  for (Scene* s : {SceneManager::GetActiveScene(), SceneManager::PersistentScene()})
    if (s && s->physicsIfAny()) out.push_back(s->physicsIfAny());
  return out;
}

// The cast is unchecked, so a user pointer on a Bullet object must be null or a PhysicsProxy.
const PhysicsProxy* ProxyOf(const btCollisionObject* o) {
  return o ? static_cast<const PhysicsProxy*>(o->getUserPointer()) : nullptr;
}

// Finds the collider behind a hit. A proxy that names its collider answers directly; a body built
// from several colliders needs the child shape that was hit, whose user pointer holds the
// collider.
Collider* ChildCollider(const btCollisionObject* o, int part, int index) {
  const PhysicsProxy* p = ProxyOf(o);
  if (!p) return nullptr;
  if (p->kind != PhysicsProxy::Kind::Body || p->collider) return p->collider;
  const btCollisionShape* shape = o->getCollisionShape();
  if (!shape || !shape->isCompound()) return nullptr;
  const auto* compound = static_cast<const btCompoundShape*>(shape);
  // Bullet marks a compound's child with part -1 and gives the child's place as index.
  if (part == -1 && index >= 0 && index < compound->getNumChildShapes())
    return static_cast<Collider*>(compound->getChildShape(index)->getUserPointer());
  // Otherwise part and index describe a triangle inside a mesh child, such as part 0, index 37,
  // and say nothing about which child, so the first concave one is taken.
  for (int i = 0; i < compound->getNumChildShapes(); ++i)
    if (compound->getChildShape(i)->isConcave())
      return static_cast<Collider*>(compound->getChildShape(i)->getUserPointer());
  return nullptr;
}

// The exact test on a single collider. The mask is shifted as unsigned, so -1 admits all 32
// layers; the layer itself must be 0..31.
bool Accepts(const Collider* c, int layerMask, bool includeTriggers) {
  if (!c || !c->state()) return false;
  if (c->state()->trigger && !includeTriggers) return false;
  return (static_cast<uint32_t>(layerMask) >> c->state()->layer) & 1u;
}

// Only a first sieve: an object's layer bits may cover several colliders, so one that passes can
// still have its hit collider refused by Accepts.
bool ProxyMayAccept(const btBroadphaseProxy* proxy, int layerMask, bool includeTriggers) {
  const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
  const PhysicsProxy* p = ProxyOf(o);
  if (!p) return false;  // not one of ours
  if (p->kind == PhysicsProxy::Kind::Trigger && !includeTriggers) return false;
  return (p->layers & static_cast<uint32_t>(layerMask)) != 0;
}

// The world's triggers on layers in the mask (they live outside Bullet's world).
template <class F>
void ForEachTriggerObject(PhysicsWorld* w, int layerMask, F&& f) {
  for (Collider* c : w->impl()->colliders) {
    Collider::State* s = c->state();
    // Triggers that are not in the world or have no Bullet object yet are passed over.
    if (s && s->trigger && s->inWorld && s->object && ((static_cast<uint32_t>(layerMask) >> s->layer) & 1u))
      f(s->object.get());
  }
}

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  int mask;
  bool triggers;
  Collider* hitCollider = nullptr;
  RayCallback(const btVector3& from, const btVector3& to, int m, bool t)
      : ClosestRayResultCallback(from, to), mask(m), triggers(t) {
    m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;  // exact on hulls
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override { return ProxyMayAccept(proxy, mask, triggers); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    const int part = r.m_localShapeInfo ? r.m_localShapeInfo->m_shapePart : 0;
    const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
    Collider* c = ChildCollider(r.m_collisionObject, part, index);
    // Handing back the current fraction leaves the search range as it was, so a refused collider
    // does not hide what lies behind it.
    if (!Accepts(c, mask, triggers)) return m_closestHitFraction;
    // Set together with the base class's point, normal and fraction, so the collider belongs to
    // the closest hit so far.
    hitCollider = c;
    return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
  }
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  int mask;
  bool triggers;
  const btCollisionObject* probe;
  std::vector<Collider*>* out;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (proxy->m_clientObject == probe) return false;
    return ProxyMayAccept(proxy, mask, triggers);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                           const btCollisionObjectWrapper* w1, int part1, int index1) override {
    // A positive distance is a gap between the shapes, so only touching or overlapping pairs
    // count.
    if (cp.getDistance() > 0) return 0;
    // Bullet may put the probe on either side, and part and index must come from the same side as
    // the other object.
    const bool probeIs0 = w0->getCollisionObject() == probe;
    const btCollisionObjectWrapper* other = probeIs0 ? w1 : w0;
    Collider* c = ChildCollider(other->getCollisionObject(), probeIs0 ? part1 : part0, probeIs0 ? index1 : index0);
    // One collider can yield several contact points, hence the search before adding.
    if (Accepts(c, mask, triggers) && std::find(out->begin(), out->end(), c) == out->end()) out->push_back(c);
    return 0;
  }
};
}  // namespace

// An invalid layer gets an empty mask and so collides with nothing.
uint32_t LayerCollisionMask(int layer) { return ValidLayer(layer) ? g_matrix[static_cast<size_t>(layer)] : 0; }

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (!ValidLayer(a) || !ValidLayer(b)) {
    Debug::Log("IgnoreLayerCollision: layers must be 0..31, got " + std::to_string(a) + " and " + std::to_string(b));
    return;
  }
  // Both rows change together to keep the table symmetric: ignoring 3 and 5 clears bit 5 of row 3
  // and bit 3 of row 5. GetIgnoreLayerCollision relies on this and reads one row.
  if (ignore) {
    g_matrix[a] &= ~(1u << b);
    g_matrix[b] &= ~(1u << a);
  } else {
    g_matrix[a] |= 1u << b;
    g_matrix[b] |= 1u << a;
  }
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
  if (!ValidLayer(a) || !ValidLayer(b)) return false;
  return !((g_matrix[a] >> b) & 1u);
}

void Physics::ResetLayerCollisionMatrix() { g_matrix = DefaultMatrix(); }

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit) {
  return Raycast(origin, direction, kInfinity, hit);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, RaycastHit& hit,
                      int layerMask, bool includeTriggers) {
  // Cleared first, so a miss or a refused ray never leaves an earlier result behind.
  hit = RaycastHit{};
  const float len = glm::length(direction);
  // The negated comparisons also turn away NaN, and the sum of the origin's parts is non-finite if
  // any one of them is.
  if (!(len > 1e-12f) || !(maxDistance > 0) || !std::isfinite(len) || !std::isfinite(origin.x + origin.y + origin.z))
    return false;
  // Bullet needs finite ends; farther than this nothing in a stage lies.
  const float reach = std::min(maxDistance, 1e6f);
  const Vector3 dir = direction / len;
  const btVector3 from = ToBt(origin), to = ToBt(origin + dir * reach);
  bool any = false;
  for (PhysicsWorld* w : QueryWorlds()) {
    PhysicsWorldSyncForQuery(w);
    // A fresh callback for each world starts at the full ray length; worlds are compared by
    // distance further down.
    RayCallback cb(from, to, layerMask, includeTriggers);
    w->bullet()->rayTest(from, to, cb);
    // Triggers are not in Bullet's world: each is asked on its own.
    if (includeTriggers) {
      const btTransform fromFrame(btQuaternion::getIdentity(), from), toFrame(btQuaternion::getIdentity(), to);
      ForEachTriggerObject(w, layerMask, [&](btCollisionObject* o) {
        // The same callback is used, so a trigger replaces the solid hit only when it is nearer.
        btCollisionWorld::rayTestSingle(fromFrame, toFrame, o, o->getCollisionShape(), o->getWorldTransform(), cb);
      });
    }
    if (!cb.hasHit() || !cb.hitCollider) continue;
    // The fraction runs along a ray of length reach, so 0.2 of a 50 unit ray is a distance of 10,
    // whatever the length of the given direction.
    const float distance = cb.m_closestHitFraction * reach;
    // At equal distance the world tested earlier keeps the hit.
    if (any && distance >= hit.distance) continue;
    any = true;
    hit.collider = cb.hitCollider;
    hit.rigidbody = cb.hitCollider->state()->body;
    hit.gameObject = cb.hitCollider->gameObject();
    hit.point = FromBt(cb.m_hitPointWorld);
    hit.normal = glm::normalize(FromBt(cb.m_hitNormalWorld));
    hit.distance = distance;
  }
  return any;
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, int layerMask, bool includeTriggers) {
  std::vector<Collider*> out;
  if (!(radius >= 0) || !std::isfinite(radius)) {
    Debug::Log("OverlapSphere: radius must be a finite non-negative number");
    return out;
  }
  // A radius of zero becomes a tiny sphere, so it works as a point query.
  btSphereShape sphere(std::max(radius, 1e-4f));
  // The probe lives on the stack and is never added to a world; it only lends its shape and place
  // to the tests.
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  for (PhysicsWorld* w : QueryWorlds()) {
    PhysicsWorldSyncForQuery(w);
    OverlapCallback cb;
    cb.mask = layerMask;
    cb.triggers = includeTriggers;
    cb.probe = &probe;
    // All worlds write to one list, so a collider is listed once over the whole query.
    cb.out = &out;
    // Covers what is in Bullet's world; triggers follow as separate pair tests, so they come after
    // the solid colliders of the same world.
    w->bullet()->contactTest(&probe, cb);
    if (includeTriggers)
      ForEachTriggerObject(w, layerMask, [&](btCollisionObject* o) { w->bullet()->contactPairTest(&probe, o, cb); });
  }
  return out;
}

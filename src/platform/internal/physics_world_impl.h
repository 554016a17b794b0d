#pragma once
#ifndef RAGBRAWL_PLATFORM_INTERNAL
#error "a platform-internal header: only the platform library, its tests and the benchmarks reach it"
#endif
// Inside the physics world only: its Impl, shared by
//   physics_world.cpp     the world's own surface, step order and tear-down;
//   physics_body_sync.cpp components into Bullet bodies and back (shapes, attribution, poses);
//   physics_overlap.cpp   which pairs are tested and whether shapes touch (layer filter, trigger tests);
//   physics_contacts.cpp  the contact pair table and the enter / stay / exit callbacks;
//   trigger_query.cpp     the trigger pair table (trigger_query.h).
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh_contact.h"
#include "physics_internal.h"
#include "trigger_query.h"
#include "platform/physics/physics_world.h"

struct PhysicsStepListener;

namespace PhysicsDetail {
inline PhysicsProxy* ProxyOf(const btCollisionObject* o) {
  return o ? static_cast<PhysicsProxy*>(o->getUserPointer()) : nullptr;
}

inline Collider* ColliderOfShape(const btCollisionShape* s) {
  return s ? static_cast<Collider*>(s->getUserPointer()) : nullptr;
}

inline bool IsTrigger(const PhysicsProxy* p) { return p->kind == PhysicsProxy::Kind::Trigger; }

// Compound children filtered one by one: a child's own object layer decides, as for any collider.
bool ChildPairAllowed(const btCollisionShape* a, const btCollisionShape* b);

// Keeps Bullet from testing pairs that can never touch (layers, triggers, static against static).
class LayerDispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject* o0, const btCollisionObject* o1) override;
};

// Clamps angular speed after the solver, right before poses are integrated, so that no step
// turns a body faster than its limit.
class GameDynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

 protected:
  void integrateTransforms(btScalar timeStep) override;
};
}  // namespace PhysicsDetail

namespace PhysicsDetail {
// Bullet's pools of contact manifolds and pair algorithms, sized for a stage: a 4-fighter stage
// holds under 200 manifolds and 300 pairs at most, a 32-fighter brawl about 1500 and 2500.
// Bullet's defaults (4096 of each, some 4.4 MB a world) were most of the heap after a load; past
// the pools Bullet takes memory from the heap, so a bigger crowd only costs allocations.
constexpr int kManifoldPool = 512;
constexpr int kAlgorithmPool = 1024;
inline btDefaultCollisionConstructionInfo StagePools() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = kManifoldPool;
  info.m_defaultMaxCollisionAlgorithmPoolSize = kAlgorithmPool;
  return info;
}
}  // namespace PhysicsDetail

struct PhysicsWorld::Impl {
  PhysicsWorld* owner;
  PhysicsDetail::GameCollisionConfiguration config{PhysicsDetail::StagePools()};
  PhysicsDetail::LayerDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  PhysicsDetail::GameDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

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

  // ---- the contact pair table (physics_contacts.cpp) -------------------------------------------
  // Which collider pairs touch in a step and what they are told. The finder reports pairs
  // between BeginStep and PrepareEvents: Touch for a pair, AddPoint for each contact point of it.
  // Then DispatchStays sends enter / stay and DispatchEnds the exits; the world sends the
  // trigger events of each kind just before.
  struct ContactPairs {
    struct Pair {
      uint64_t key = 0;
      Ref<Collider> a, b;  // a has the lower id
      bool live = true;   // false once ended
      unsigned long long serial = 0;
      long long seenStep = -1;
      size_t found = 0;   // index into this step's found list
      std::vector<ContactPoint> points;  // as a sees them: normals point from b towards a
      Vector3 relativeVelocity{0};      // b's velocity minus a's at the contact, before the step
    };

    void BeginStep();
    // The pair record of a and b (a with the lower id) for this step, made on its first contact.
    size_t Touch(Collider* a, Collider* b);
    bool HasPoints(size_t pair) const { return found[pair].pointCount != 0; }
    void SetRelativeVelocity(size_t pair, const Vector3& v) { found[pair].pair->relativeVelocity = v; }
    void AddPoint(size_t pair, const ContactPoint& point) {
      rawPoints.push_back({pair, point});
      ++found[pair].pointCount;
    }
    // Enter / stay for the pairs found, exit for the pairs that were and are no more.
    void PrepareEvents();
    void DispatchStays();
    void DispatchEnds();
    // Pair ends for a collider leaving the world: exit on both sides while both still exist.
    void EndPairsOf(const Collider* c);

   private:
    // kind: 0 enter, 1 stay, 2 exit.
    void Dispatch(const Pair& p, int kind);
    void ForgetPair(uint64_t key);
    // A record nobody holds any more goes back to the pool.
    void RecyclePair(std::shared_ptr<Pair> p);

    // Shared so that a callback ending a pair cannot pull it from under its own dispatch.
    std::unordered_map<uint64_t, std::shared_ptr<Pair>> pairs;
    std::vector<std::shared_ptr<Pair>> order;  // the pairs touching at the last step
    // Ended records and map nodes, kept for reuse: a contact starting costs no allocation.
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
    struct Event {
      std::shared_ptr<Pair> pair;
      int kind;  // 0 enter, 1 stay, 2 exit
    };
    std::vector<Event> events;
    std::vector<Event> dispatching;  // this step's, while they are sent
    size_t staysEnd = 0;             // enter / stay before, exits from here
    Collision scratch[2];
    int dispatchDepth = 0;
  };
  ContactPairs contacts;

  // ---- the trigger pair table (trigger_query.h) --------------------------------------------------
  TriggerQuery triggers;
  std::vector<Collider*> triggerList;  // this step's triggers by id
  struct Box {
    btVector3 lo, hi;
  };
  std::vector<Box> triggerBoxes;       // theirs, at the poses after the step
  unsigned long long triggerPass = 0;  // counts the trigger queries, for the leaf boxes below

  // Per-step scratch, kept to avoid allocations.
  std::vector<std::pair<Collider*, Collider*>> triggerOverlaps;
  std::vector<std::pair<int, Rigidbody*>> writeOrder;  // bodies by depth, parents first
  unsigned long long bodiesVersion = 0;                 // bumped when bodies are added or removed
  unsigned long long writeOrderBodies = ~0ull, writeOrderHierarchy = ~0ull;

  explicit Impl(PhysicsWorld* o);

  // ---- bodies and colliders (physics_body_sync.cpp) ------------------------------------------
  Rigidbody::State* EnsureState(Rigidbody* rb);
  void AddBodyToWorld(Rigidbody::State* s);
  void RemoveBodyFromWorld(Rigidbody::State* s);
  // Mass, kinematic and gravity into the Bullet body.
  void ApplyProps(Rigidbody* rb, bool force);
  // The body's shape, centre of mass and inertia from its colliders.
  void RebuildBody(Rigidbody* rb);
  Collider::State* EnsureState(Collider* c);
  // (Re)builds the collider's Bullet shape if its fields, scale or use changed. False if no shape.
  bool BuildShape(Collider* c, bool forDynamic);
  void RemoveStandalone(Collider* c);
  void AddStandalone(Collider* c);
  static Rigidbody* FindBody(const Collider* c);
  // Attribution of colliders to bodies, standalone objects, dirty body shapes.
  void SyncStructure();
  // A body's pose from its transform when someone wrote the transform since the last sync.
  void SyncBodyPose(Rigidbody* rb);
  // Transforms, layers, shapes and kinematic moves into Bullet before a step (or a query).
  void PreSync(float dt, bool stepping);
  // Static colliders and triggers follow their transforms.
  void SyncStandalonePoses();
  void ApplyDrag(float dt);
  // Body poses back to their transforms, parents before children.
  void WriteBack();

  // ---- overlap tests (physics_overlap.cpp) ---------------------------------------------------
  // The collider of a Bullet object (or of its compound child) that a contact point names.
  Collider* Resolve(const PhysicsProxy* p, const btCollisionObject* o, int part, int index) const;
  struct Leaf {
    Collider* collider;
    const btCollisionShape* shape;
    btTransform world;
  };
  std::vector<Leaf> leaves0, leaves1;
  void Leaves(const btCollisionObject* o, std::vector<Leaf>& out) const;
  // Leaves with their world boxes, of the objects met in the current trigger pass.
  struct BoxedLeaf {
    Leaf leaf;
    btVector3 lo, hi;
    // Read once per pass rather than once per volume around it.
    int shapeType = 0;
    btScalar margin = 0;
    bool convex = false, concave = false;
    bool usable = false;     // a collider with a state, as the tests need
    bool layerKnown = false;  // its shape's collider and state, for the layer filter
    int layer = 0;
    btVector3 half{0, 0, 0};  // a box's half size, a capsule's half height on its axis
    int axis = 1;             // a capsule's
    btScalar hullReach = 0;   // a convex hull's: the farthest of its points from its origin
  };
  std::vector<BoxedLeaf> passLeaves;
  // Which colliders of a trigger pair overlap now.
  void TriggerOverlaps(btCollisionObject* o0, btCollisionObject* o1, std::vector<std::pair<Collider*, Collider*>>& out);
  // Every trigger's overlaps now, into the trigger table: the world's objects and their leaves
  // taken apart once into a compact table at the poses after the step, then for each trigger a
  // box test along the table and the exact test of the shapes in the box.
  void FindTriggerPairs();
  void FindTriggerHits(size_t i, std::vector<Collider*>& hits);
  // What the tests read of a leaf, with its box.
  static void Describe(const Leaf& l, BoxedLeaf& b);
  // A trigger's own leaf, read once per trigger and pass.
  struct TriggerLeaf : BoxedLeaf {
    uint32_t layerMask = 0;  // the layers its collider meets
    uint32_t collides = 0;   // the layers its proxy's layers meet
  };
  // An object of the current trigger pass: its leaves are passLeaves[first, first + count).
  struct PassObject {
    btCollisionObject* object;
    Rigidbody* rigidbody;
    uint32_t layers;
    bool handled;  // all its leaves convex or concave: the pass's own tests take them
    size_t first, count;
    btVector3 lo, hi;  // around all its leaves
  };
  std::vector<PassObject> passObjects;
  size_t worldObjects = 0;  // the first ones: Bullet's world; then triggers met as partners
  static constexpr size_t kNoLeaf = ~size_t{0};
  struct SweepBox {
    btVector3 lo, hi;
    size_t object;  // into passObjects
    Rigidbody* rigidbody;
    uint32_t layers;
    size_t leaf;  // its only leaf when that is convex (into passLeaves), else kNoLeaf
  };
  std::vector<SweepBox> sweep;       // the world's objects of ordinary width, by low x
  // What a sensing sphere reads first of a sweep box's only convex leaf, beside it in sweep
  // order (the leaves' own table is in world order, and three times as wide).
  struct SweepLeaf {
    btVector3 origin;  // the leaf's, in the world
    Collider* collider;
    btScalar margin;
    int layer;
    bool usable, layerKnown;
    bool centred;  // a sphere, box or capsule: its core holds its origin
  };
  std::vector<SweepLeaf> sweepLeaves;  // by sweep index, for those with a leaf
  std::vector<size_t> wideObjects;   // the others
  btScalar sweepReach = 0;           // the widest box in sweep, along x
  std::vector<btCollisionObject*> sweepObjects;  // the world's objects the order below is of
  std::vector<size_t> sweepOrder;                // the last pass's objects, narrow by low x, then wide
  std::vector<char> sweepPlaced;                 // scratch: laid out in this pass
  // Takes o apart into passObjects and passLeaves; its row.
  size_t PrepareLeaves(btCollisionObject* o, PhysicsProxy* p);
  // The colliders of passObjects[objectIndex] that touch the trigger leaf t, into hits.
  void TriggerLeafHits(const TriggerLeaf& t, btCollisionObject* to, size_t objectIndex, std::vector<Collider*>& hits);

  // ---- contacts (physics_contacts.cpp) -------------------------------------------------------
  // Touching pairs from the solver's manifolds.
  void FindContactPairs();
  void CollectAndDispatch();
  // Sends trigger events in their order, skipping those ended meanwhile.
  void DispatchTriggers(std::vector<TriggerQuery::Event>& list);
  // A collider leaves the world: its trigger pairs end, then its contacts.
  void EndPairsOf(const Collider* c);

  // Calls f on every listener; one removed by an earlier call (a joint destroyed by another's
  // callback) is skipped.
  template <class F>
  void ForEachListener(F&& f);

  // ---- removal -------------------------------------------------------------------------------
  void DetachEverything();
};

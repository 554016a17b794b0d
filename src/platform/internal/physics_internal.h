#pragma once
#ifndef RAGBRAWL_PLATFORM_INTERNAL
#error "a platform-internal header: only the platform library, its tests and the benchmarks reach it"
#endif
// Inside the physics layer only: Bullet types, conversions and the per-component state.
// Never include this from a header that game code sees.
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

inline btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }
inline btTransform ToBt(const Vector3& p, const Quaternion& q) { return btTransform(ToBt(q), ToBt(p)); }

// What a btCollisionObject stands for; its user pointer points here.
struct PhysicsProxy {
  enum class Kind { Body, Static, Trigger };
  Kind kind = Kind::Static;
  Rigidbody* rigidbody = nullptr;  // Body: the owner; Trigger: the collider's body, if any
  Collider* collider = nullptr;    // Static/Trigger: the collider; Body: its only collider, if direct
  uint32_t layers = 0;             // bit per layer present among its colliders
  bool dynamic = false;            // a non-kinematic body
  // Its row in the current trigger pass's table of objects (leaves and boxes taken once, however
  // many volumes are around it), when leavesPass is that pass.
  unsigned long long leavesPass = 0;
  size_t passIndex = 0;
};

struct Collider::State {
  PhysicsWorld* world = nullptr;
  std::unique_ptr<btCollisionShape> shape;
  // Storage that a triangle mesh shape points into.
  std::unique_ptr<btTriangleIndexVertexArray> meshInterface;
  std::vector<btScalar> meshVertices;
  std::vector<int> meshIndices;
  unsigned long long builtKey = 0;
  Vector3 builtScale{0};
  bool builtForDynamic = false;
  bool hasBuilt = false;

  // Standalone collision object (static collider or trigger).
  std::unique_ptr<btCollisionObject> object;
  PhysicsProxy proxy;
  bool inWorld = false;

  Rigidbody* body = nullptr;   // attribution at the last sync
  bool trigger = false;        // isTrigger at the last sync
  int layer = 0;
  unsigned long long syncedVersion = ~0ull;
  Transform* parent = nullptr;  // to notice re-parenting
  Vector3 framePos{0};          // pose relative to the body's transform frame, when attributed
  Quaternion frameRot{1, 0, 0, 0};
  bool registered = false;
  // Whether the object receiving this collider's contacts has any non-physics component.
  const GameObject* receiverObject = nullptr;
  size_t receiverComponents = 0;
  bool receiverAny = false;
  // The trigger table's mark: which trigger's hits of which step this collider was last among.
  unsigned long long triggerMark = 0;
  // The same for trigger stays, for the collider's own object [0] and its body's object [1].
  struct StayReceivers {
    const GameObject* object = nullptr;
    unsigned long long epoch = ~0ull;  // Scene::ComponentsEpoch() when asked
    unsigned long long learnt = ~0ull;
    bool any = false;
  } stayReceivers[2];
  // Whether either of them may hear stays, as of Scene::ComponentsEpoch() and body these.
  unsigned long long staysVerdictEpoch = ~0ull;
  const Rigidbody* staysVerdictBody = nullptr;
  bool staysHeard = true;

};

struct Rigidbody::State {
  PhysicsWorld* world = nullptr;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionShape> emptyShape;
  PhysicsProxy proxy;
  bool inWorld = false;
  bool registered = false;

  std::vector<Collider*> colliders;  // attributed, non-trigger
  bool shapeDirty = true;
  btTransform comLocal = btTransform::getIdentity();  // body frame in the transform's frame
  btTransform comLocalInverse = btTransform::getIdentity().inverse();  // kept with it
  btVector3 unitInertia{1.f / 6, 1.f / 6, 1.f / 6};   // principal moments per kilogram
  bool hasUserCom = false;
  Vector3 userCom{0};

  unsigned long long syncedVersion = ~0ull;
  float appliedMass = -1;
  float rawMass = 1;
  bool exposed = false;  // bulletBody() was handed out
  bool appliedKinematic = false;
  bool appliedGravity = true;
  bool appliedOnce = false;

  bool hasMovePosition = false, hasMoveRotation = false;
  Vector3 movePosition{0};
  Quaternion moveRotation{1, 0, 0, 0};

  // Velocities before the step, for the speed of impact.
  btVector3 preLinear{0, 0, 0}, preAngular{0, 0, 0}, preCom{0, 0, 0};
  btQuaternion preRotation = btQuaternion::getIdentity();  // at the start of the step, as preCom
  int depth = 0;
};

// Bit b set when layer collides with layer b (the matrix of Physics::IgnoreLayerCollision).
uint32_t LayerCollisionMask(int layer);

namespace PhysicsDetail {
// The world-pose frame of a transform, without scale.
btTransform TransformFrame(const Transform* t);
// Principal inertia of a shape per kilogram (box approximation for concave shapes).
btVector3 UnitInertia(const btCollisionShape* shape);
// Volume-free fallback margin handling for thin boxes and hulls.
void TuneMargin(btCollisionShape* shape);
// The collider's frame in the world.
btTransform ColliderWorldFrame(const Collider* c);
// The world that holds the given scene's physics (made on demand).
PhysicsWorld* WorldOf(const Component* c);
}  // namespace PhysicsDetail

#pragma once
#include <memory>

class Scene;
class Rigidbody;
class Collider;
class btDiscreteDynamicsWorld;
struct PhysicsStepListener;

// One Bullet world per scene, stepped once per fixed step by the engine loop.
//
// Step(dt), in order:
//  1. transforms written since the last step move their bodies (velocities kept), kinematic
//     bodies follow their transforms, colliders pick up layer, trigger flag, shape and
//     enabled/active changes;
//  2. PrePhysicsStep of every listener;
//  3. our drag (v *= max(0, 1 - drag * dt), same for angular) and the angular speed limit;
//  4. exactly one Bullet step of dt;
//  5. body poses written back to their transforms, parents before children;
//  6. PostPhysicsStep of every listener;
//  7. contact and trigger callbacks (enter / stay / exit per collider pair).
//
// Solver: one world-wide iteration count, the largest solverIterations + solverVelocityIterations
// of the dynamic bodies, at least 10. Bodies never sleep.
//
// Contacts: a collider pair touches while Bullet holds a contact point closer than 1 cm; static
// and kinematic colliders never touch each other (only triggers report against them).
// OnCollisionEnter/Stay/Exit go to every enabled component of the object that carries
// the collider's rigid body, else of the collider's own object. Collision::gameObject is the
// other party (the object with the other rigid body, else the other collider's object).
// Collision::relativeVelocity is the other party's velocity minus this party's, at the contact
// point, taken before the step (the speed of impact). Contact normals point from the other party
// towards the receiver.
// Triggers: OnTriggerEnter/Stay/Exit(other collider) go to the trigger pair's colliders' own
// objects and, when different, to the objects of their rigid bodies. Stay comes once per step for
// each pair inside. A trigger pair needs a rigid body (kinematic counts) on at least one side
// and never pairs a trigger with its own body's colliders; overlaps are tested afresh after
// every step at the poses the transforms now show. Triggers stay out of Bullet's world: a query
// of their own finds them (a box test against every object's box at the step's end poses, then
// the exact shape test), and
// scene queries that include triggers ask them apart.
// Order of a step's calls: trigger enter and stay (triggers by collider id, the colliders
// inside each by id), contact enter and stay (Bullet's manifold order), trigger exits (the same
// order as their stays), contact exits (the order the pairs were found the step before). Within
// a pair the collider with the lower id hears first. A pair of two triggers belongs to the one
// with the lower id.
// A collider that is disabled, deactivated or destroyed ends its pairs at once (Exit on both
// sides while both objects still exist). The physics layer's own components (colliders, bodies,
// joints) are not called, nor, for stays, components whose kind does not override the stay.
// A transform write that moves a dynamic body more than 10 cm or 10 degrees drops its cached
// contact points, so they cannot describe the old place.
// The layer collision matrix and the layer-11 rule live in physics.h.
class PhysicsWorld {
 public:
  explicit PhysicsWorld(Scene* scene);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  void Step(float dt);

  Scene* scene() const { return scene_; }
  // The Bullet world, for joints. Its bodies belong to Rigidbody components.
  btDiscreteDynamicsWorld* bullet() const;
  long long stepCount() const;

  // Listeners are not owned; remove them before they die.
  void AddStepListener(PhysicsStepListener* listener);
  void RemoveStepListener(PhysicsStepListener* listener);

  // Engine-internal: components register themselves when enabled.
  void AddRigidbody(Rigidbody* rb);
  void RemoveRigidbody(Rigidbody* rb, bool destroying);
  void AddCollider(Collider* c);
  void RemoveCollider(Collider* c);
  // Makes the Bullet body of rb exist (and be in the world if rb is enabled) now.
  void EnsureBody(Rigidbody* rb);
  void ForgetCollider(Collider* c);  // from the collider's destructor

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  Scene* scene_;
  std::unique_ptr<Impl> impl_;
};

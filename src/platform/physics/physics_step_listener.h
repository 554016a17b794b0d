#pragma once
class Rigidbody;

// Hooks into the fixed step for things that live beside the bodies (joints).
// PrePhysicsStep runs after transforms were synced into the world and before our drag and the
// solver; PostPhysicsStep after poses were written back, before contact callbacks.
struct PhysicsStepListener {
  virtual ~PhysicsStepListener() = default;
  virtual void PrePhysicsStep() {}
  virtual void PostPhysicsStep() {}
  // The body is leaving the world (disabled, deactivated or destroyed). A constraint built on
  // its btRigidBody must be taken out of the world now. After a destroy the world also removes
  // whatever constraints still reference the body; the btRigidBody itself stays allocated until
  // no constraint references it, so removing a constraint later is still safe.
  virtual void OnBodyRemoved(Rigidbody*) {}
};

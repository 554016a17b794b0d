#pragma once
#include <limits>
#include <memory>

#include "platform/component.h"
#include "platform/physics/physics_step_listener.h"

class PhysicsWorld;
class Rigidbody;
class JointConstraint;
class btRigidBody;
struct btJointFeedback;
struct JointSolveSettings;

// What a joint frees on each of its axes.
enum class ConfigurableJointMotion { Locked, Limited, Free };

// Common part of the joints. A joint ties the Rigidbody on its own object to connectedBody
// (none: to a fixed point in the world). Its solver constraint is built at the first physics
// step at which both bodies are in the world, from the pose they have then: that relative pose
// is the joint's rest pose. Assigning another connectedBody (or moving anchor or axis) rebuilds
// it at the next step from the current pose, so nothing jumps. Disabling or destroying the joint
// takes the constraint out of the world at once.
class JointBase : public Component, public PhysicsStepListener {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  JointBase();
  ~JointBase() override;

  Ref<Rigidbody> connectedBody;
  Vector3 anchor{0};           // this object's local space
  Vector3 axis{1, 0, 0};       // this object's local space: the joint's X (the hinge axis)
  Vector3 connectedAnchor{0};  // connected body's local space; world space when there is none
  // Set connectedAnchor at connection time to where anchor is then.
  bool autoConfigureConnectedAnchor = true;
  bool enableCollision = false;  // let the two bodies collide with each other
  // The joint breaks (is destroyed) when its force or torque at the anchor exceeds these.
  float breakForce = kInfinity;
  float breakTorque = kInfinity;

  // The Rigidbody on this object (the joint does nothing without one).
  Rigidbody* body() const;
  // A constraint is in the world now.
  bool isConnected() const;
  // Force and torque the joint applied to this body in the last step (world axes, torque about
  // the anchor). Measured only while breakForce or breakTorque is finite, else zero.
  Vector3 currentForce() const { return lastForce_; }
  Vector3 currentTorque() const { return lastTorque_; }

  bool WantsUpdate() const override { return false; }
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  void PrePhysicsStep() override;
  void PostPhysicsStep() override;
  void OnBodyRemoved(Rigidbody* rb) override;

 protected:
  // The joint frame's Y axis (orthogonalised against axis), in the same space as axis.
  virtual Vector3 FrameSecondaryAxis() const = 0;
  // axis and the secondary axis are world directions.
  virtual bool FrameInWorldSpace() const { return false; }
  // Motions, limits, drives and target of this kind; frames and step are set by the base.
  virtual void FillSettings(JointSolveSettings& s) const = 0;
  // Relative rotation of the two joint frames now (identity at rest); false when not connected.
  bool RelativeJointRotation(Quaternion& q) const;
  // Relative angular velocity (this body minus the connected one), world axes.
  Vector3 RelativeAngularVelocity() const;
  // This joint frame's X axis in the world, as the constraint sees it.
  Vector3 WorldTwistAxis() const;

 private:
  void Connect(btRigidBody* a, btRigidBody* b, Rigidbody* connected);
  void Disconnect();
  bool FrameChanged() const;
  void RememberFrame();
  void Break(float force, float torque);

  PhysicsWorld* world_ = nullptr;
  Ref<Rigidbody> ownBody_;
  std::unique_ptr<JointConstraint> constraint_;
  Rigidbody* connectedNow_ = nullptr;  // what the constraint was built with (identity only)
  Rigidbody* builtOwn_ = nullptr;
  bool toWorld_ = false;
  btRigidBody* btA_ = nullptr;
  btRigidBody* btB_ = nullptr;
  std::unique_ptr<btJointFeedback> feedback_;  // while breakable
  Vector3 lastForce_{0}, lastTorque_{0};
  // Frame inputs the constraint was built from.
  Vector3 builtAnchor_{0}, builtAxis_{0}, builtSecondary_{0}, builtConnectedAnchor_{0};
  bool builtWorldSpace_ = false, builtCollision_ = false, builtAuto_ = true;
  // One log line per kind of problem, not one per step.
  unsigned char warned_ = 0;
  void WarnOnce(unsigned char bit, const std::string& message);
};

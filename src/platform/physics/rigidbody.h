#pragma once
#include "platform/component.h"

class PhysicsWorld;
class btRigidBody;

enum class ForceMode {
  Force,           // newtons, acting over one physics step
  Acceleration,    // like Force but mass-independent
  Impulse,         // newton-seconds, at once
  VelocityChange,  // metres per second, at once, mass-independent
};

// A simulated body. Its colliders are the Collider components on its object and below that
// have no nearer Rigidbody. The fields are read at every physics step.
class Rigidbody : public Component {
 public:
  Rigidbody();
  ~Rigidbody() override;

  float mass = 1;
  float drag = 0;            // v *= max(0, 1 - drag * dt) per step
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;  // follows its transform / MovePosition, pushes others
  // The world runs as many solver iterations as its most demanding body asks for (the sum of
  // both), at least 10.
  int solverIterations = 6;
  int solverVelocityIterations = 1;
  float maxAngularVelocity = 7;  // rad/s

  Vector3 velocity() const;
  void SetVelocity(const Vector3& v);
  Vector3 angularVelocity() const;  // rad/s, world axes
  void SetAngularVelocity(const Vector3& w);

  // Local to the object's transform (unscaled). Computed from the colliders unless set.
  Vector3 centerOfMass() const;
  void SetCenterOfMass(const Vector3& local);
  void ResetCenterOfMass();
  Vector3 worldCenterOfMass() const;
  Vector3 inertiaTensor() const;  // principal moments
  Vector3 GetPointVelocity(const Vector3& worldPoint) const;

  // The body's pose in the world (the transform's pose after each step).
  Vector3 position() const;
  Quaternion rotation() const;

  void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);
  // Kinematic: moves there during the next step (pushing what is in the way).
  // Dynamic: teleports there at the next step, keeping its velocity.
  void MovePosition(const Vector3& position);
  void MoveRotation(const Quaternion& rotation);
  // Bodies never sleep; kept for callers that expect it.
  void WakeUp() {}
  bool IsSleeping() const { return false; }

  // The Bullet body, made on demand (joints build on it). It lives as long as this component
  // (longer if a constraint still references it); never delete it.
  btRigidBody* bulletBody();
  PhysicsWorld* world() const;

  bool WantsUpdate() const override { return false; }
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  struct State;
  State* state() const { return state_; }

 private:
  friend class PhysicsWorld;
  State* state_ = nullptr;  // owned by the world while registered, else by this component
};

#pragma once
#include <cstdint>
#include <vector>

#include "platform/component.h"

class ConfigurableJoint;
class RoleGame;
class Rigidbody;

// Makes the physical arms follow the animated copy's arms all the time, through joint targets.
class JointRotationManager : public Component {
 public:
  Ref<RoleGame> jointRole;     // the physical rig
  Ref<RoleGame> animatorRole;  // the animated copy
  const std::int32_t _solverIterations = 12;
  const std::int32_t _velSolverIterations = 4;
  const float _maxAngularVelocity = 50;
  std::vector<Ref<ConfigurableJoint>> configurables;  // hand, forearm, upper arm; left then right
  std::vector<Quaternion> initializeQuaternions;      // their local rotations at start
  std::vector<Ref<GameObject>> targetQuaternions;     // the animated segments (their transforms)

  void Start() override;
  void Update() override;
  void SetRigidbodyValue(Rigidbody* rigidbody);
};

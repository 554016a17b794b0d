/*
 * Makes the arms of one rig follow those of another through joint targets. Start walks up from
 * both hands of each rig, tunes the physical bodies' solver settings and stores joints, start
 * rotations and followed segments in parallel lists. Update pairs them by index, so both rigs need
 * arms of the same depth.
 */
#include "fighter/joint_rotation_manager.h"

#include <algorithm>

#include "fighter/configurable_joint_extensions.h"
#include "fighter/role_game.h"
#include "platform/debug.h"
#include "platform/physics/configurable_joint.h"
#include "platform/physics/rigidbody.h"

namespace {
// Hand, forearm and upper arm above a hand, as far as they exist.
std::vector<GameObject*> ArmChain(GameObject* hand) {
  std::vector<GameObject*> chain;
  // Stops at three segments or at the top of the hierarchy; a missing hand gives an empty chain.
  for (Transform* t = hand ? hand->transform() : nullptr; t && chain.size() < 3; t = t->parent())
    chain.push_back(t->gameObject());
  return chain;
}
}  // namespace

void JointRotationManager::SetRigidbodyValue(Rigidbody* rigidbody) {
  if (!rigidbody) return;
  rigidbody->solverIterations = _solverIterations;
  rigidbody->solverVelocityIterations = _velSolverIterations;
  rigidbody->maxAngularVelocity = _maxAngularVelocity;
}

void JointRotationManager::Start() {
  configurables.clear();
  initializeQuaternions.clear();
  targetQuaternions.clear();
  if (RoleGame* rig = jointRole.Get()) {
    auto& parts = rig->GetGameObjectLists();
    // Entries 5 and 6 are indexed directly, so the part list must hold at least seven.
    for (int i : {5, 6}) {
      for (GameObject* segment : ArmChain(parts[i].Get())) {
        SetRigidbodyValue(segment->GetComponent<Rigidbody>());
        // A segment without a joint still adds an empty reference, which keeps the indices
        // aligned; Update skips it.
        configurables.emplace_back(segment->GetComponent<ConfigurableJoint>());
        initializeQuaternions.push_back(segment->transform()->localRotation());
      }
    }
  }
  if (RoleGame* copy = animatorRole.Get()) {
    auto& parts = copy->GetGameObjectLists();
    for (int i : {5, 6})
      for (GameObject* segment : ArmChain(parts[i].Get())) targetQuaternions.emplace_back(segment);
  }
  for (const Ref<ConfigurableJoint>& joint : configurables)
    if (joint) Debug::Log(joint->gameObject()->name);
}

void JointRotationManager::Update() {
  // Without an animator rig the target list is empty, n is 0 and no joint is touched.
  const size_t n = std::min({configurables.size(), initializeQuaternions.size(), targetQuaternions.size()});
  for (size_t i = 0; i < n; ++i) {
    ConfigurableJoint* joint = configurables[i].Get();
    GameObject* target = targetQuaternions[i].Get();
    if (!joint || !target) continue;
    ConfigurableJointExtensions::SetTargetRotationLocal(joint, target->transform()->localRotation(),
                                                        initializeQuaternions[i]);
  }
}

/*
 * Pairs the arm segments of two rigs by index and, while ifStart is set, carries the animated pose
 * over to the physical one each update. Start collects both lists and the physical start
 * rotations. Update then either sets joint targets relative to those rotations or overwrites local
 * angles directly.
 */
#include "fighter/copy_rotation_manager.h"

#include <algorithm>

#include "fighter/configurable_joint_extensions.h"
#include "fighter/role_game.h"
#include "platform/physics/configurable_joint.h"

// Full lists give six entries: hand, forearm and upper arm of entry 5, then of entry 6. An empty
// hand is skipped without a placeholder, so both rigs must lack the same hand for the indices to
// keep matching.
void CopyRotationManager::SetTransformLists(std::vector<Ref<GameObject>>& transforms,
                                            const std::vector<Ref<GameObject>>& lists) {
  for (size_t i : {size_t(5), size_t(6)}) {
    if (i >= lists.size()) return;  // a short list ends the collection
    GameObject* hand = lists[i].Get();
    if (!hand) continue;
    transforms.emplace_back(hand);
    Transform* fore = hand->transform()->parent();
    if (!fore) return;  // a hand outside an arm ends it too; what is in stays
    transforms.emplace_back(fore->gameObject());
    Transform* upper = fore->parent();
    if (!upper) return;
    transforms.emplace_back(upper->gameObject());
  }
}

// The lists are cleared first because SetTransformLists appends; a second Start would otherwise
// double them.
void CopyRotationManager::Start() {
  copyTransforms.clear();
  targetTransforms.clear();
  initiaQuaterns.clear();
  if (copyRole) SetTransformLists(copyTransforms, copyRole->GetGameObjectLists());
  if (animatorRole) SetTransformLists(targetTransforms, animatorRole->GetGameObjectLists());
  // An empty entry still gets a rotation, which keeps this list index-aligned with copyTransforms.
  for (const Ref<GameObject>& t : copyTransforms)
    initiaQuaterns.push_back(t ? t->transform()->localRotation() : Math::Identity());
}

void CopyRotationManager::Update() {
  if (!ifStart) return;
  if (ifJointRotation) {
    JointRotation();
    return;
  }
  const size_t n = std::min(copyTransforms.size(), targetTransforms.size());
  for (size_t i = 0; i < n; ++i) {
    GameObject* own = copyTransforms[i].Get();
    GameObject* animated = targetTransforms[i].Get();
    if (!own || !animated) continue;
    // An inactive animated segment ends the whole pass, while a missing object above skips just
    // its own pair.
    if (!animated->activeInHierarchy()) break;
    const Vector3 mine = own->transform()->localEulerAngles();
    const Vector3 theirs = animated->transform()->localEulerAngles();
    own->transform()->SetLocalEulerAngles(Vector3(ONX ? mine.x : theirs.x, ONY ? mine.y : theirs.y,
                                                  ONZ ? mine.z : theirs.z));
  }
}

void CopyRotationManager::JointRotation() {
  // The shortest list sets the limit, so a rig with fewer segments leaves the rest undriven.
  const size_t n = std::min({copyTransforms.size(), targetTransforms.size(), initiaQuaterns.size()});
  for (size_t i = 0; i < n; ++i) {
    GameObject* own = copyTransforms[i].Get();
    GameObject* animated = targetTransforms[i].Get();
    if (!own || !animated) continue;
    auto* joint = own->GetComponent<ConfigurableJoint>();
    if (!joint) continue;
    ConfigurableJointExtensions::SetTargetRotationLocal(joint, animated->transform()->localRotation(),
                                                        initiaQuaterns[i]);
  }
}

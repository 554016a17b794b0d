#pragma once
#include <vector>

#include "platform/component.h"

class RoleGame;

// Makes the physical arms follow the animated copy while switched on (the length of a strike):
// through joint targets, or by copying local angles directly.
class CopyRotationManager : public Component {
 public:
  Ref<RoleGame> copyRole;      // the physical rig
  Ref<RoleGame> animatorRole;  // the animated copy
  bool ifJointRotation = true;
  bool ONX = false;  // angle-copy mode: keep the segment's own X angle
  bool ONY = false;
  bool ONZ = false;
  bool ifStart = false;
  std::vector<Ref<GameObject>> copyTransforms;    // physical arm segments (their transforms)
  std::vector<Ref<GameObject>> targetTransforms;  // animated arm segments, index-aligned
  std::vector<Quaternion> initiaQuaterns;         // physical local rotations at start

  void Start() override;
  void Update() override;
  void JointRotation();
  // Appends hand, forearm and upper arm of entries 5 and 6 of a part list.
  static void SetTransformLists(std::vector<Ref<GameObject>>& transforms, const std::vector<Ref<GameObject>>& lists);
};

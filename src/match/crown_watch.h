#pragma once
#include "platform/component.h"

// Switches the crown-camera count-down on once the crown has someone to trail (its FollowObject
// is enabled and has a target).
class CrownWatch : public Component {
 public:
  Ref<GameObject> crown;
  Ref<GameObject> timer;

  void Update() override;
};

#pragma once
#include "platform/component.h"

// A name tag (a TextMesh on the same object) rides above its fighter's trunk and is hidden once
// the fighter is out or has no rig yet.
class NameTagFollow : public Component {
 public:
  Ref<GameObject> fighter;  // the fighter root
  float height = 1.35f;     // above the trunk, clear of hats and plumes

  void LateUpdate() override;
};

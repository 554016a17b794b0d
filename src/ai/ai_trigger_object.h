#pragma once
#include "platform/component.h"

// On each fighter rig: the objects whose trigger sensors are that rig's trace, attack and jump
// volumes. Assembly hands their sensors to the AI of the fighter that picks this rig.
class AITriggerObject : public Component {
 public:
  Ref<GameObject> traceObject;
  Ref<GameObject> attackObject;
  Ref<GameObject> jumpingObject;

  bool WantsUpdate() const override { return false; }
};

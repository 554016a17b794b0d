#pragma once
#include <string>
#include <vector>

#include "platform/component.h"

// A slowing zone: the first listed body part its sensor reports gets a heavy drag for a while,
// then the zone rests until IfTriggerSpeed starts a new watch. Needs an IfTrigger beside it.
class TriggerSpeed : public Component {
 public:
  float speed = 0.1f;  // seconds between polls of the sensor
  // Tags the zone slows; an empty list at start means "PlayerBody" and "PlayerHead".
  std::vector<std::string> tagList;

  void Start() override;
  bool WantsUpdate() const override { return false; }

  // Starts another watch (for scene bindings); several may run at once.
  void IfTriggerSpeed();
  Routine OnTimeTriggerSpeed();
  // Waits t seconds, then gives game's body the drag 2.
  Routine OnTextSetPlayerSpeed(Ref<GameObject> game, float t);
};

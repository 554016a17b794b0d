#pragma once
#include <vector>

#include "platform/component.h"

// A volume that keeps track of the fighter roots whose trunk stands in it.
class TriggerSetMove : public Component {
 public:
  float triggerSpeed = 0;
  float exitSpeed = 0;
  std::vector<Ref<GameObject>> games;

  void Start() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
  bool WantsUpdate() const override { return false; }

 private:
  static GameObject* FighterRootOf(GameObject* part);
};

#pragma once
#include <vector>

#include "platform/component.h"

class CollisionClosed;

// While triggerObject itself (not a child of it) is inside this zone, the listed barriers stop
// reacting to contacts; when it leaves they react again.
class TriggerCollisionClosed : public Component {
 public:
  Ref<GameObject> triggerObject;
  std::vector<Ref<CollisionClosed>> collisionCloseds;

  void OnTriggerEnter(Collider* other) override;
  void OnTriggerStay(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
  bool WantsUpdate() const override { return false; }

 private:
  bool IsTriggerObject(Collider* other) const;
  void SetClosed(bool closed);
};

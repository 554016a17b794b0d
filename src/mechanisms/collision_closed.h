#pragma once
#include "platform/component.h"

// A barrier that turns passable for one second when closedObject's hierarchy runs into it.
// Needs a BoxCollider beside it.
class CollisionClosed : public Component {
 public:
  Ref<GameObject> closedObject;  // its active hierarchy opens the barrier
  Ref<GameObject> noObject;      // its active hierarchy never does
  bool ifClosed = true;          // reacts to contacts only while true

  void OnCollisionEnter(const Collision& collision) override;
  bool WantsUpdate() const override { return false; }

  void CollisionClosedObject(GameObject* game);

 private:
  Routine OnTimeClosed();
};

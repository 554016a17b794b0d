#pragma once
#include "platform/component.h"

// A joint that grabs whatever touches a given sensor; each frame of contact re-connects it to
// the object last touched. Never lets go.
class CollisionConnection : public Component {
 public:
  Ref<GameObject> collide;     // carries the IfCollision whose contacts are grabbed
  Ref<GameObject> connection;  // carries the grabbing ConfigurableJoint

  void Update() override { SetCollisionConnection(); }
  void SetCollisionConnection();
};

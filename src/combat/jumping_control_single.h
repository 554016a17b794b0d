#pragma once
#include <cstdint>
#include <vector>

#include "platform/component.h"

class IfCollision;

// A jump is one push on the trunk along a world axis; the floor jump needs a foot on "Floor".
class JumpingControlSingle : public Component {
 public:
  Ref<GameObject> game;  // the rig's trunk
  float forceJumping = 13000;
  std::int32_t ifJumpingXYZ = 2;  // 2: y, 3: z, anything else: x
  std::vector<Ref<IfCollision>> ifCollisions;  // foot sensors, left first
  bool ifJumping = true;
  bool ifPlayer = false;

  void Start() override;
  bool WantsUpdate() const override { return false; }

  void Jumping();
  void Jumping(float force);

 private:
  // False when there is no trunk body to push.
  bool JumpingForce(float force);
};

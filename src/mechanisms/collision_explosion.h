#pragma once
#include <string>
#include <vector>

#include "platform/component.h"

// A moving prop that blasts away the listed parts it touches, for as long as the contact lasts
// and it moves at least at `speed`. Needs an IfCollision and a Rigidbody beside it. The push is a
// force, so it is given once each physics step: pushed once a frame, it grew with the frame rate.
class CollisionExplosion : public Component {
 public:
  float explosionForce = 3000;
  float speed = 1;  // the prop's own minimum speed; exactly `speed` pushes
  // Tags that can be pushed; an empty list at start means "PlayerBody" and "PlayerHead".
  std::vector<std::string> tagList;

  void Start() override;
  void FixedUpdate() override;
  void IfCollisionExplosion();
};

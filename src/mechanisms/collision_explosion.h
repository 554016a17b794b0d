#pragma once
#include <string>
#include <vector>

#include "platform/component.h"

// A moving prop that blasts away the listed parts it touches, every frame of the contact, as
// long as it moves at least at `speed`. Needs an IfCollision and a Rigidbody beside it.
class CollisionExplosion : public Component {
 public:
  float explosionForce = 3000;
  float speed = 1;  // the prop's own minimum speed; exactly `speed` pushes
  // Tags that can be pushed; an empty list at start means "PlayerBody" and "PlayerHead".
  std::vector<std::string> tagList;

  void Start() override;
  void Update() override;
  void IfCollisionExplosion();
};

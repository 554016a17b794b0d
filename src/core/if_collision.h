#pragma once
#include <optional>
#include <vector>

#include "platform/component.h"

// Contact sensor: tells whether its object touches something outside one hierarchy, and what.
class IfCollision : public Component {
 public:
  bool ifCollision = false;
  // Every physics step of a continuing admitted contact sets ifCollision again.
  bool ifCollisionStay = false;
  // The hierarchy to ignore; the sensor's own object when left empty.
  Ref<GameObject> noGame;

  GameObject* GetCollisionObject() const { return collisionObject.Get(); }
  Vector3 GetClosestPoint() const { return closestPoint; }

  void Start() override;
  void OnCollisionEnter(const Collision& collision) override;
  void OnCollisionStay(const Collision& collision) override;
  void OnCollisionExit(const Collision& collision) override;
  bool WantsUpdate() const override { return false; }

 private:
  // Excluded objects; absent until Start. Kept as object references so a destroyed entry can
  // never match a new object at the same address.
  bool Excluded(const Collision& collision) const;
  std::optional<std::vector<Ref<GameObject>>> childs;
  Ref<GameObject> collisionObject;
  Vector3 closestPoint{0};
};

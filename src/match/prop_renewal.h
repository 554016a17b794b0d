#pragma once
#include <vector>

#include "platform/component.h"
#include "platform/scene.h"

// Answers the play area's prop events: destroys the props that left it and builds their
// templates anew at the spawn point.
class PropRenewal : public Component {
 public:
  Vector3 spawn{0, 3, 0};

  void Awake() override;
  void OnDestroy() override;
  void OnDestroyObjects(std::vector<GameObject*> objects);
  void OnCreateObjects(std::vector<Prefab> templates);
  bool WantsUpdate() const override { return false; }
};

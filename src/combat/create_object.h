#pragma once
#include <optional>
#include <vector>

#include "platform/component.h"
#include "platform/scene.h"

// The fighter a spawned copy (a needle, a clone) belongs to: what it knocks down counts for it.
class SpawnedBy : public Component {
 public:
  Ref<GameObject> fighter;
  bool WantsUpdate() const override { return false; }
};

// Spawns one copy of a template at each of a list of locations.
class CreateObject : public Component {
 public:
  Prefab game;  // the template, with its whole sub-tree and components
  std::optional<std::vector<Ref<GameObject>>> transforms;  // the spawn locations, in order

  // One copy per location, in order; none when the template or the locations are unset.
  std::optional<std::vector<Ref<GameObject>>> LocationCreateObject();
  bool WantsUpdate() const override { return false; }

 private:
  std::vector<Ref<GameObject>> CreateOneObject(GameObject* location);
};

#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/scene.h"

class LtemObject;

// The play area: a fighter part that leaves the volume kills its fighter; a listed prop that
// leaves it is announced for removal and its template for renewal 2 s later.
class PlayerRangeActivity : public Component {
 public:
  std::string playerTag;
  std::optional<std::vector<std::string>> tagList;
  std::optional<std::vector<Ref<LtemObject>>> ltemObjects;

  void OnTriggerExit(Collider* other) override;
  bool WantsUpdate() const override { return false; }

  // Kills the fighter whose active hierarchy holds game.
  void RangeActivity(GameObject* game);
  void ResetGameObject(GameObject* game);
  Routine OnNetworkSpawn(std::vector<Prefab> gameObjects);
};

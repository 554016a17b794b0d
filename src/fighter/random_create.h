#pragma once
#include <array>

#include "platform/component.h"

class RoleGame;

// Keeps a displayed rig in play: scatters it near its origin at start and again whenever its
// body drops below -1.6 (local height).
class RandomCreate : public Component {
 public:
  Ref<RoleGame> roleGame;
  std::array<Vector3, 7> roleGames{};

  void Start() override;
  void Update() override;

  void RandomTransform();
};

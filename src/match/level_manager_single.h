#pragma once
#include <cstdint>
#include <vector>

#include "platform/component.h"

// Decides when a level of a stage is over: the first decision reloads the stage for level 2,
// the second crowns the survivor and goes back to the lobby. The level lives in "LevelInt".
class LevelManagerSingle : public Component {
 public:
  std::vector<Ref<GameObject>> players;
  static constexpr std::int32_t maxLevelInt = 2;
  Ref<GameObject> survivalPlayer;

  void Start() override;
  bool WantsUpdate() const override { return false; }

  Routine OnLevel();
  // -1 with at most one fighter; else the number alive, recording a lone survivor.
  std::int32_t IfSceneChange();
  // Hands the crown to the survivor's body through the "LevelContent" object.
  void LevelContent();
};

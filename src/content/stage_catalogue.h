#pragma once
// The challenge stages, one row each. The lobby's stage buttons, the loading scene's title,
// scene registration and the stage tests all read this table: a new stage is one new file with
// its arena and one row here.
#include <string>
#include <vector>

#include "platform/math.h"

class GameObject;
class Scene;

namespace Content {

// What a stage's arena builder leaves for the shared stage builder.
struct Arena {
  std::vector<Vector3> spawns;  // one per fighter, the player's first
  Vector3 areaCentre{0};        // the play-area volume: who leaves it is out
  Vector3 areaSize{20};
  Vector3 cameraCentre{0};      // where the camera waits before the fighters are assembled
  Vector3 timerPosition{0, 3.6f, 8.5f};
  Vector3 crownHome{0, 4, 0};   // where the crown waits; renewed props drop in here too
};

struct StageRow {
  const char* scene;        // the scene name
  const char* title;        // on the lobby button, the loading screen and the stage's corner
  const char* lobbyButton;  // the lobby button's object name
  Arena (*buildArena)(Scene&);                  // floor, edges, sea, fixed scenery
  void (*placeProps)(Scene&, GameObject* player);  // moving props; may be null
};

const std::vector<StageRow>& Stages();
// The row of a scene name; null for anything that is not a stage.
const StageRow* FindStage(const std::string& scene);

void RegisterStageScenes();

}  // namespace Content

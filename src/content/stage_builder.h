#pragma once
// The part every challenge stage shares: sky, lights, play area, fighters, managers, name tags,
// camera, scoreboard, crown, the stage UI and the level logic. The arena and the props come
// from the stage's row.
#include "content/stage_catalogue.h"
#include <vector>

#include "platform/scene.h"

class TextMesh;

namespace Content {

void BuildStage(Scene& s, const StageRow& stage);

// For the arena builders.
inline constexpr float kSeaLevel = -14;  // far under the play area (whose floor is 3 m below the stage)
inline constexpr float kWallThickness = 1;

// The sea far below a stage: whoever falls out lands there (dead already) instead of falling
// for ever, so the camera that follows a fallen fighter comes to rest. It also gives the view
// below the horizon a colour.
void Sea(Scene& s);

// A loose crate, tagged "Prop": the play area renews it at the crown's home when it falls out.
Prefab CratePrefab();

// The floodlights under the sun's object, off until the level's opening switches them on.
std::vector<GameObject*> Floodlights(Scene& s, Transform* sun);
// The level's clock, a scoreboard over the far side that reads like the HUD ("Timer").
TextMesh* Scoreboard(Scene& s, Vector3 at);

}  // namespace Content

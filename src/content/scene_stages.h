#pragma once
// The game's four scenes: the lobby "GameLobbySingle", the loading scene "ToLoad1" and the two
// challenge stages "ChallengeSingle1" (the ring) and "ChallengeSingle2" (the twin islands).
namespace Content {
void RegisterGameScenes();
void RegisterStageScenes();
}  // namespace Content

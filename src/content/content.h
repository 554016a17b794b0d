#pragma once
// Registers every scene and prefab of the game with the scene manager.
namespace Content {
void RegisterAll();
}

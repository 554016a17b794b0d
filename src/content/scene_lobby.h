#pragma once
namespace Content {
// "GameLobbySingle": stage buttons, fighter choice, settings, quit.
void RegisterLobbyScene();
}  // namespace Content

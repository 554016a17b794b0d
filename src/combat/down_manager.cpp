#include "combat/down_manager.h"

#include "combat/down_control_single.h"

void DownManager::FindPlayers() {
  GameObject::FindGameObjectsWithTag("Player", found);
  players.clear();
  for (GameObject* go : found) players.emplace_back(go);
}

void DownManager::Start() { FindPlayers(); }

void DownManager::Update() {
  // Fighters come and go (clones, reloads): look them up anew every frame.
  FindPlayers();
  for (const Ref<GameObject>& player : players) {
    if (!player) continue;
    auto* down = player->GetComponent<DownControlSingle>();
    if (down && down->ifDown) down->Down();
  }
}

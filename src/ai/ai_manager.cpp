#include "ai/ai_manager.h"

#include "ai/ai_trigger.h"

void AIManager::FindPlayers() {
  GameObject::FindGameObjectsWithTag("Player", found);
  players.clear();
  for (GameObject* go : found) players.emplace_back(go);
}

void AIManager::Start() { FindPlayers(); }

void AIManager::Update() {
  FindPlayers();
  // A decision may destroy or retag fighters; every entry is re-read through its reference.
  for (size_t i = 0; i < players.size(); ++i) {
    GameObject* go = players[i].Get();
    if (!go) continue;
    auto* ai = go->GetComponent<AITrigger>();
    if (ai && ai->enabled()) ai->TriggerExecute();
  }
}

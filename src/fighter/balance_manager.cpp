/*
 * Looks up the objects tagged Player again on each physics step, so fighters that appear later are
 * included, then gives each one with balance switched on its torque first and its lean check
 * second.
 */
#include "fighter/balance_manager.h"

#include "fighter/balance_control_single.h"

void BalanceManager::FindPlayers() {
  GameObject::FindGameObjectsWithTag("Player", found);
  players.clear();
  for (GameObject* go : found) players.emplace_back(go);
}

void BalanceManager::Start() { FindPlayers(); }

void BalanceManager::FixedUpdate() {
  FindPlayers();
  for (const Ref<GameObject>& player : players) {
    GameObject* root = player.Get();
    if (!root) continue;
    auto* balance = root->GetComponent<BalanceControlSingle>();
    if (!balance || !balance->ifBalance) continue;
    balance->TorqueBalance();
    balance->IfBalance();
  }
}

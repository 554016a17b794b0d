/*
 * Keeps the status flags in a map that Awake creates; before that, writes are dropped and reads
 * give false.
 */
#include "ai/ai_state_machine.h"

void AIStateMachine::Awake() { aIStatusList.emplace(); }

void AIStateMachine::SetAIStatus(AIStatus aIStatus, bool ifStart) {
  if (!aIStatusList) return;
  (*aIStatusList)[aIStatus] = ifStart;
}

bool AIStateMachine::GetAIStatus(AIStatus aIStatus) const {
  if (!aIStatusList) return false;
  auto it = aIStatusList->find(aIStatus);
  return it != aIStatusList->end() && it->second;
}

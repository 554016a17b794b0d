#pragma once
#include <cstdint>
#include <map>
#include <optional>

#include "platform/component.h"

// The AI fighter's table of status flags, shared by its decision step and its actions.
class AIStateMachine : public Component {
 public:
  enum class AIStatus : std::int32_t { Stand = 0, Idle = 1, Trace = 2, Attack = 3, Skills = 4, Jumping = 5 };

  // Absent until creation; a status never set reads as false.
  std::optional<std::map<AIStatus, bool>> aIStatusList;

  void Awake() override;
  bool WantsUpdate() const override { return false; }

  void SetAIStatus(AIStatus aIStatus, bool ifStart);
  bool GetAIStatus(AIStatus aIStatus) const;
};

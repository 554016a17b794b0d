#pragma once
#include <cstdint>

#include "platform/component.h"

enum class CheckpointType : std::int32_t { Random = 0, Challenge = 1 };

// A marker with a kind; nothing in the game reads it yet.
class Checkpoint : public Component {
 public:
  CheckpointType checkpointType = CheckpointType::Random;

  bool WantsUpdate() const override { return false; }
};

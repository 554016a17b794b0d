#pragma once
#include <string>
#include <vector>

#include "platform/component.h"

// The network role and host address; single-player games clear them at start.
class GameNetwork : public Component {
 public:
  std::string serverhost;
  bool ifServer = false;
  std::vector<std::string> levelList;

  void Start() override;
  bool WantsUpdate() const override { return false; }
};

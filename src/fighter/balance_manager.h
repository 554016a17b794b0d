#pragma once
#include <vector>

#include "platform/component.h"

// Runs every fighter's balance from the physics step.
class BalanceManager : public Component {
 public:
  std::vector<Ref<GameObject>> players;

  void Start() override;
  void FixedUpdate() override;

 private:
  void FindPlayers();
  std::vector<GameObject*> found;  // look-up scratch, kept from frame to frame
};

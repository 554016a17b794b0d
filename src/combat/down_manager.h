#pragma once
#include <vector>

#include "platform/component.h"

// Runs the knock-down check of every fighter root ("Player") once a frame.
class DownManager : public Component {
 public:
  std::vector<Ref<GameObject>> players;

  void Start() override;
  void Update() override;

 private:
  void FindPlayers();
  std::vector<GameObject*> found;  // look-up scratch, kept from frame to frame
};

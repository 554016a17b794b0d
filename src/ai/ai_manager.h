#pragma once
#include <vector>

#include "platform/component.h"

// Runs the decision step of every AI fighter once a frame.
class AIManager : public Component {
 public:
  std::vector<Ref<GameObject>> players;  // every active fighter root ("Player"), refreshed each frame

  void Start() override;
  void Update() override;

 private:
  void FindPlayers();
  std::vector<GameObject*> found;  // look-up scratch, kept from frame to frame
};

#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/component.h"

// On the object that carries the level camera: puts that object on the followed fighter's trunk
// every physics step, and lets the player switch the view between living fighters once unlocked.
class CameraFollowPlayer : public Component {
 public:
  using ObjectList = std::vector<Ref<GameObject>>;

  bool ifLockPlayer = true;  // view switching refused
  Ref<GameObject> followPlayer;
  std::optional<ObjectList> gameObjects;  // the fighter roots of the last search

  void Awake() override;
  void OnDestroy() override;
  void FixedUpdate() override;

  void OnIfLockPlayer(bool b);
  void OnSetFollowPlayer(GameObject* game);
  void OnChangingViews();
  // Follows the fighter after the followed one among the living; returns how many are not alive.
  std::int32_t ChangingViewsSingle(const std::optional<ObjectList>& gameObjects);

 private:
  // With more than one human: the rig on the living humans' middle (the rig's CameraFraming
  // pulls the view back to show them all). False when none of them lives.
  bool FrameSeats();
};

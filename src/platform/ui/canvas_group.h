#pragma once
#include "platform/component.h"

// Fades and gates a whole UI subtree: alphas multiply down the hierarchy; a group that is not
// interactable disables the controls below it; one that does not block raycasts lets the
// pointer through to what lies underneath.
class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  bool WantsUpdate() const override { return false; }
};

namespace UiGroups {
// The combined effect of the enabled groups on an object and its ancestors.
struct Effect {
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
};
Effect Of(const GameObject* go);
}  // namespace UiGroups

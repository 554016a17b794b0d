#pragma once
#include "platform/component.h"

// A menu panel that slides down into view and back up out of it, 50 units every 0.01 s.
class MenuManager : public Component {
 public:
  Ref<GameObject> gameUI;  // the panel, with a RectTransform
  bool IfShow = false;

  void OnIfMenu();
  void ShowMenu();
  void HideMenu();
  Routine OnTimeShowMenu();

  bool WantsUpdate() const override { return false; }
};

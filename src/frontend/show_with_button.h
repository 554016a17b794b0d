#pragma once
#include "platform/component.h"

class Button;

// Shows its label only while the button is usable (the stage's view switch).
class ShowWithButton : public Component {
 public:
  Ref<Button> button;
  Ref<GameObject> label;

  void Update() override;
};

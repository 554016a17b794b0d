#pragma once
#include "platform/component.h"

// Switches a whole hierarchy on or off at start.
class InvokeObject : public Component {
 public:
  Ref<GameObject> game;
  bool ifStartInvoke = true;
  bool ifParent = false;  // keep game itself active whatever the state

  void Start() override;
  bool WantsUpdate() const override { return false; }

  // Sets b on game and on everything below it, inactive objects included.
  void SetInvokeObject(bool b);
};

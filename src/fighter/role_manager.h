#pragma once
#include "platform/component.h"

// An empty marker on the lobby's fighter display.
class RoleManager : public Component {
 public:
  struct RoleObject {};

  bool WantsUpdate() const override { return false; }
};

#pragma once
#include "platform/component.h"

// Keeps exactly one object tagged "SaveObject" across scene loads: the newest one.
class SaveObject : public Component {
 public:
  static Ref<GameObject> ifinstance;

  void Start() override;

  bool WantsUpdate() const override { return false; }
};

#pragma once
#include <string>

#include "platform/scene.h"

// Marks a renewable prop (and each template entry): the item kind and the template to copy.
class LtemObject : public Component {
 public:
  std::string key;
  Prefab GamePrefab;

  bool WantsUpdate() const override { return false; }
};

#pragma once
#include <string>

#include "platform/component.h"

// The loader of "ToLoad1": loads the stage named by "levelString" behind the progress "Slider".
class LoadScenes : public Component {
 public:
  void Start() override;
  Routine OnLoadScene(std::string v);

  bool WantsUpdate() const override { return false; }
};

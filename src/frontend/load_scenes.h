#pragma once
#include <string>

#include "platform/component.h"

// The loader of "ToLoad1": loads the stage named by "levelString" behind the progress "Slider".
// "levelString" is stored, so it can name anything: a stage is a registered scene other than
// the lobby and a loading scene ("ToLoad1", or `loader`, the scene asking), which would load
// itself for ever.
bool NamesStage(const std::string& name, const std::string& loader = "ToLoad1");

class LoadScenes : public Component {
 public:
  void Start() override;
  Routine OnLoadScene(std::string v);

  bool WantsUpdate() const override { return false; }
};

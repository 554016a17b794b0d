#pragma once
#include "platform/component.h"
#include "platform/render/renderer.h"

// A scene's sky, ambient light and fog: put one on any object of the scene. Scenes without one
// get the renderer's defaults; the settings end with their scene.
class RenderSettings : public Component {
 public:
  RenderEnvironment environment;

  // The first enabled one on an active object of the active scene (then the kept objects'), or
  // the defaults.
  static RenderEnvironment Current();

  bool WantsUpdate() const override { return false; }
};

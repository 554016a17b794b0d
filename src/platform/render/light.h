#pragma once
#include "platform/component.h"

enum class LightType { Directional };

// The sun of a scene: it shines along its object's forward axis. The scene renderer lights the
// frame with the first enabled light on an active object; with none, only the ambient light
// and the sky remain (a stage starts dark until its lights are switched on).
class Light : public Component {
 public:
  Light();
  ~Light() override;
  LightType type = LightType::Directional;
  Color color{1.0f, 0.96f, 0.9f};
  float intensity = 1;
  bool shadows = true;
  float shadowStrength = 0.85f;  // 1: shadowed ground gets ambient light only

  // The light that lights the frame, or null.
  static Light* Main();

  bool WantsUpdate() const override { return false; }
};

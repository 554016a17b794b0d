#pragma once
#include <vector>

#include "platform/component.h"
#include "platform/object.h"

class CameraFollowPlayer;
class MeshRenderer;

// Fades the crown (the meshes under its object) while it hangs between the lens and the
// fighter the camera follows, so it never hides the player.
class CrownFade : public Component {
 public:
  float clearance = 0.9f;  // metres from the line of sight that count as in the way
  float fadedAlpha = 0.25f;
  float lift = 1;          // the crown's drawn middle above its object

  void LateUpdate() override;
  float alpha() const { return alpha_; }

 private:
  float alpha_ = 1;
  Ref<CameraFollowPlayer> follow_;  // found once, again only if it goes
  std::vector<MeshRenderer*> renderers_;  // this frame's, in storage kept across frames
};

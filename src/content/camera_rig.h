#pragma once
// The level camera: an object with CameraFollowPlayer that sits on the followed trunk and
// CameraFraming that places the camera (its child, zoomed by the scroll wheel) behind and above
// whoever the view must show, clear of the props.
#include "platform/math.h"

class GameObject;
class Scene;

namespace Content {
struct CameraRigTuning {
  Vector3 offset{0, 4.2f, -6.2f};  // the camera relative to the followed trunk
  float lookHeight = 0.6f;          // it looks at this point above the trunk
  float fieldOfView = 60;
  float zoomSpeed = 10;
  float minView = 30;
  float maxView = 70;
  // The framing (CameraFraming): how far it may pull back, what it keeps clear.
  float threatRange = 6;      // an opponent this close to the followed fighter stays in view
  float maxZoom = 1.6f;       // times the offset, while the followed fighter is in
  float wideMaxZoom = 2.6f;   // ... over every fighter still in, or every human
  float sideMargin = 0.08f;   // shares of the view, inside the safe area: fighters stay off
  float topMargin = 0.15f;    // the timer at the top
  float bottomMargin = 0.17f; // and the thumbs' buttons at the bottom
};
const CameraRigTuning& CameraRig();

// "CameraRig" at `position` (where it waits until told whom to follow) with the child
// "MainCamera", tagged "MainCamera". Returns the rig.
GameObject* BuildCameraRig(Scene& scene, Vector3 position);
}  // namespace Content

#pragma once
// The level camera: an object with CameraFollowPlayer that sits on the followed trunk, the camera
// behind and above it as a child, zoomed by the scroll wheel.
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
};
const CameraRigTuning& CameraRig();

// "CameraRig" at `position` (where it waits until told whom to follow) with the child
// "MainCamera", tagged "MainCamera". Returns the rig.
GameObject* BuildCameraRig(Scene& scene, Vector3 position);
}  // namespace Content

/*
 * Builds the level camera from one shared set of tuning values. A rig object carries the following
 * and framing behaviour, and its child carries the camera and the zoom.
 */
#include "content/camera_rig.h"

#include "match/camera_follow_player.h"
#include "match/camera_framing.h"
#include "match/camera_size.h"
#include "platform/render/camera.h"
#include "platform/scene.h"

namespace Content {

const CameraRigTuning& CameraRig() {
  static const CameraRigTuning tuning;
  return tuning;
}

GameObject* BuildCameraRig(Scene& scene, Vector3 position) {
  const CameraRigTuning& t = CameraRig();
  BuildScope scope;
  GameObject* rig = scene.CreateGameObject("CameraRig");
  rig->transform()->SetPosition(position);
  rig->AddComponent<CameraFollowPlayer>();
  auto* framing = rig->AddComponent<CameraFraming>();
  framing->offset = t.offset;
  framing->lookHeight = t.lookHeight;
  framing->threatRange = t.threatRange;
  framing->maxZoom = t.maxZoom;
  framing->wideMaxZoom = t.wideMaxZoom;
  framing->sideMargin = t.sideMargin;
  framing->topMargin = t.topMargin;
  framing->bottomMargin = t.bottomMargin;
  GameObject* cameraObject = NewGameObject("MainCamera", rig->transform());
  cameraObject->tag = "MainCamera";
  cameraObject->transform()->SetLocalPosition(t.offset);
  // LookAt takes a world point, so the rig must already stand at position. With the default values
  // the camera is 4.2 up and 6.2 back and aims 0.6 up, which tilts it down by about 30 degrees.
  cameraObject->transform()->LookAt(position + Vector3(0, t.lookHeight, 0));
  cameraObject->AddComponent<Camera>()->fieldOfView = t.fieldOfView;
  auto* zoom = cameraObject->AddComponent<CameraSize>();
  zoom->speed = t.zoomSpeed;
  zoom->minView = t.minView;
  zoom->maxView = t.maxView;
  return rig;
}

}  // namespace Content

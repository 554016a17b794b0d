/*
 * Scrolling with a positive axis narrows the view: at speed 10 an axis of 0.1 takes 60 degrees to
 * 59.
 */
#include "match/camera_size.h"

#include "platform/input/input.h"
#include "platform/render/camera.h"

void CameraSize::SetCameraSize() {
  auto* camera = GetComponent<Camera>();
  if (!camera) return;
  float view = camera->fieldOfView - Input::GetAxis("Mouse ScrollWheel") * speed;
  if (view < minView) view = minView;
  if (view > maxView) view = maxView;
  camera->fieldOfView = view;
}

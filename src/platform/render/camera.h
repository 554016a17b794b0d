#pragma once
#include "platform/component.h"
#include "platform/render/camera_math.h"

struct Ray {
  Vector3 origin{0};
  Vector3 direction{0, 0, 1};  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// A perspective camera looking along its object's forward axis, +X on the right of the screen.
// Screen points are pixels with the origin at the bottom-left corner, as Input::mousePosition
// gives them, over the whole window (Camera::ScreenSize).
class Camera : public Component {
 public:
  Camera();
  ~Camera() override;
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  // Added to the drawn view's position only (a short shake on a hard hit): rays and screen
  // points keep using the camera's own place.
  Vector3 shakeOffset{0};

  // The enabled camera on an active object tagged "MainCamera", else the first enabled one on an
  // active object; null when there is none.
  static Camera* main();
  // The window's drawable size as the window layer reported it (1920 x 1080 until then).
  static Vector2 ScreenSize();

  int pixelWidth() const { return static_cast<int>(ScreenSize().x); }
  int pixelHeight() const { return static_cast<int>(ScreenSize().y); }
  float aspect() const;

  // The ray from the near plane through a screen point (z is ignored).
  Ray ScreenPointToRay(const Vector3& screenPoint) const;
  // screenPoint.z: distance in front of the camera along its forward axis.
  Vector3 ScreenToWorldPoint(const Vector3& screenPoint) const;
  // x, y: screen pixels (bottom-left origin); z: depth along the forward axis (negative behind).
  Vector3 WorldToScreenPoint(const Vector3& worldPoint) const;

  // Where it is and what it sees, for the renderer.
  CameraView View() const;

  bool WantsUpdate() const override { return false; }
 private:
  static Camera* Scan();
  static Camera* ScanObjects();
};

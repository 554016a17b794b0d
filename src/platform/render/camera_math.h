#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

// Camera maths for the left-handed world: +X right, +Y up, +Z forward. A camera looks along its
// own +Z with its +X on the right of the screen. No GL here, so it is usable headless.
//
// Screen points are in pixels with the origin at the top-left corner and y growing downwards,
// the same frame as SDL pointer events and the UI drawing.

struct CameraView {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000.0f;

  glm::vec3 Forward() const;
  glm::vec3 Up() const;
  glm::vec3 Right() const;
};

struct ScreenRay {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit length

  glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Width / height, safe for an empty viewport.
float ViewportAspect(glm::vec2 viewportSize);

// World -> camera space (camera space is left-handed too: x right, y up, z forward).
glm::mat4 CameraViewMatrix(const CameraView& camera);
// Camera space -> GL clip space (depth -1 at the near plane, +1 at the far plane).
glm::mat4 CameraProjectionMatrix(const CameraView& camera, float aspect);

// The ray from the camera through a screen point; it starts on the near plane.
ScreenRay ScreenPointToRay(const CameraView& camera, glm::vec2 viewportSize, glm::vec2 screenPoint);
// x, y: screen pixels; z: depth in metres along the camera's forward axis (negative = behind).
glm::vec3 WorldToScreenPoint(const CameraView& camera, glm::vec2 viewportSize, const glm::vec3& world);
// Inverse of WorldToScreenPoint: screen.z is the depth along the camera's forward axis.
glm::vec3 ScreenToWorldPoint(const CameraView& camera, glm::vec2 viewportSize, const glm::vec3& screen);

/*
 * Converts between world space, camera space, GL clip space and pixel coordinates for a
 * CameraView. Rotation, field of view, clip distances and viewport size go through the Safe
 * helpers first, so degenerate settings still give usable numbers. The matrix functions serve
 * drawing, while the point functions work straight from the tangent of half the vertical field of
 * view. Both routes must keep the same conventions, or picked points drift away from the drawn
 * picture. Nothing here holds state.
 */
#include "platform/render/camera_math.h"

#include <algorithm>
#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace {

// A zero or denormalised quaternion from data must not poison the matrices.
glm::quat SafeRotation(const glm::quat& q) {
  float len2 = glm::dot(q, q);
  // Written as a negated comparison so that NaN also lands here and gives the identity rotation.
  if (!(len2 > 1e-12f) || !std::isfinite(len2)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  return q * (1.0f / std::sqrt(len2));
}

float SafeFov(float degrees) {
  // std::clamp would let NaN through, so this test comes first. The clamp then keeps the half
  // angle below 90 degrees, where its tangent is still finite.
  if (!std::isfinite(degrees)) return 60.0f;
  return std::clamp(degrees, 0.01f, 179.0f);
}

float SafeNear(const CameraView& c) { return c.nearClip > 1e-5f ? c.nearClip : 1e-5f; }
float SafeFar(const CameraView& c) {
  float n = SafeNear(c);
  // The projection divides by far minus near, so far must stay beyond near: near 0.3 with far 0.3
  // gives about 0.30013.
  return c.farClip > n * 1.0001f ? c.farClip : n * 1.0001f + 1e-4f;
}

glm::vec2 SafeViewport(glm::vec2 v) { return {std::max(v.x, 1.0f), std::max(v.y, 1.0f)}; }

}  // namespace

glm::vec3 CameraView::Forward() const { return SafeRotation(rotation) * glm::vec3(0, 0, 1); }
glm::vec3 CameraView::Up() const { return SafeRotation(rotation) * glm::vec3(0, 1, 0); }
glm::vec3 CameraView::Right() const { return SafeRotation(rotation) * glm::vec3(1, 0, 0); }

float ViewportAspect(glm::vec2 viewportSize) {
  glm::vec2 v = SafeViewport(viewportSize);
  return v.x / v.y;
}

glm::mat4 CameraViewMatrix(const CameraView& camera) {
  // For a unit quaternion the conjugate is the inverse, which is why the rotation is normalised
  // first.
  glm::mat4 invRotation = glm::mat4_cast(glm::conjugate(SafeRotation(camera.rotation)));
  return invRotation * glm::translate(glm::mat4(1.0f), -camera.position);
}

glm::mat4 CameraProjectionMatrix(const CameraView& camera, float aspect) {
  if (!(aspect > 1e-6f) || !std::isfinite(aspect)) aspect = 1.0f;
  return glm::perspectiveLH_NO(glm::radians(SafeFov(camera.fieldOfView)), aspect, SafeNear(camera),
                               SafeFar(camera));
}

ScreenRay ScreenPointToRay(const CameraView& camera, glm::vec2 viewportSize, glm::vec2 screenPoint) {
  glm::vec2 vp = SafeViewport(viewportSize);
  float tanHalf = std::tan(glm::radians(SafeFov(camera.fieldOfView)) * 0.5f);
  float ndcX = 2.0f * screenPoint.x / vp.x - 1.0f;
  // Pixel y grows downwards and ndc y upwards, hence the flip: in 1920 x 1080, pixel (960, 270)
  // gives ndc (0, 0.5).
  float ndcY = 1.0f - 2.0f * screenPoint.y / vp.y;
  glm::vec3 local(ndcX * tanHalf * (vp.x / vp.y), ndcY * tanHalf, 1.0f);  // at depth 1
  glm::quat rot = SafeRotation(camera.rotation);
  ScreenRay ray;
  // `local` has depth 1, so scaling it by the near distance lands on the near plane, also for rays
  // off the centre.
  ray.origin = camera.position + rot * (local * SafeNear(camera));
  ray.direction = glm::normalize(rot * local);
  return ray;
}

glm::vec3 WorldToScreenPoint(const CameraView& camera, glm::vec2 viewportSize, const glm::vec3& world) {
  glm::vec2 vp = SafeViewport(viewportSize);
  float tanHalf = std::tan(glm::radians(SafeFov(camera.fieldOfView)) * 0.5f);
  glm::vec3 local = glm::conjugate(SafeRotation(camera.rotation)) * (world - camera.position);
  float depth = local.z;
  // A point in the camera plane has no projection; keep the numbers finite.
  float d = std::fabs(depth) > 1e-6f ? depth : (depth < 0.0f ? -1e-6f : 1e-6f);
  // Behind the camera `d` is negative and mirrors x and y, so look at the returned z before using
  // them.
  float ndcX = local.x / (d * tanHalf * (vp.x / vp.y));
  float ndcY = local.y / (d * tanHalf);
  return {(ndcX + 1.0f) * 0.5f * vp.x, (1.0f - ndcY) * 0.5f * vp.y, depth};
}

glm::vec3 ScreenToWorldPoint(const CameraView& camera, glm::vec2 viewportSize, const glm::vec3& screen) {
  glm::vec2 vp = SafeViewport(viewportSize);
  float tanHalf = std::tan(glm::radians(SafeFov(camera.fieldOfView)) * 0.5f);
  float ndcX = 2.0f * screen.x / vp.x - 1.0f;
  float ndcY = 1.0f - 2.0f * screen.y / vp.y;
  // The offsets at depth 1 grow linearly with depth; at z = 0 every pixel gives the camera
  // position.
  glm::vec3 local(ndcX * tanHalf * (vp.x / vp.y) * screen.z, ndcY * tanHalf * screen.z, screen.z);
  return camera.position + SafeRotation(camera.rotation) * local;
}

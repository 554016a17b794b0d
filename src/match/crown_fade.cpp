/*
 * Each frame tests whether the crown is near the line from the camera to the followed trunk, steps
 * one alpha towards the matching goal and writes it to the crown's materials.
 */
#include "match/crown_fade.h"

#include <algorithm>

#include "match/camera_follow_player.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene.h"
#include "platform/time.h"

void CrownFade::LateUpdate() {
  Camera* cam = Camera::main();
  if (!follow_) follow_ = FindObjectOfType<CameraFollowPlayer>();
  CameraFollowPlayer* follow = follow_.Get();
  GameObject* target = follow ? follow->followPlayer.Get() : nullptr;
  bool inTheWay = false;
  if (cam && target) {
    const Vector3 a = cam->transform()->position();
    const Vector3 b = target->transform()->position();
    const Vector3 k = transform()->position() + Vector3(0, lift, 0);
    const Vector3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    if (len2 > 1e-6f) {
      const float t = glm::dot(k - a, ab) / len2;
      // t places the crown along the line, 0 at the lens and 1 at the trunk; behind the lens or
      // from 0.92 on it does not count.
      if (t > 0 && t < 0.92f) inTheWay = Math::Magnitude(a + ab * t - k) < clearance;
    }
  }
  const float goal = inTheWay ? fadedAlpha : 1;
  const float step = Time::deltaTime * 4;
  // At 4 per second, 1 to 0.25 takes about 0.19 s; min and max stop the step at the goal.
  alpha_ = alpha_ < goal ? std::min(goal, alpha_ + step) : std::max(goal, alpha_ - step);
  GetComponentsInChildren<MeshRenderer>(renderers_);
  for (MeshRenderer* mr : renderers_) {
    Material* m = mr->material();
    m->color.a = alpha_;
    m->transparent = alpha_ < 0.999f;
  }
}

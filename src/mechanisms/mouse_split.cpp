/*
 * Turns a mouse swipe into cutting planes. Update notes the press point and casts a ray under the
 * held pointer; an eligible hit arms the swipe, and the release then calls Cut. Cut casts new rays
 * along the straight line from press to release, so the path the pointer took between them does
 * not matter. start and end are screen points, while the planes are built from world-space
 * vectors.
 */
#include "mechanisms/mouse_split.h"

#include "platform/input/input.h"
#include "platform/mesh/split_scheduler.h"
#include "platform/mesh/splittable.h"
#include "platform/mesh/target_uv_mapping.h"
#include "platform/mesh/world_uv_mapping.h"
#include "platform/physics/rigidbody.h"

bool MouseSplit::Eligible(GameObject* go) const {
  if (!go) return false;
  auto* body = go->GetComponent<Rigidbody>();
  const bool mapped = go->GetComponent<WorldUvMapping>() || go->GetComponent<TargetUvMapping>();
  return body && go->GetComponent<Splittable>() && go->GetComponent<MouseSplit>() && mapped && body->mass >= minMass;
}

void MouseSplit::Update() {
  // The camera search walks the scene; with the button untouched there is nothing to do.
  if (!Input::GetMouseButton(0) && !Input::GetMouseButtonUp(0)) return;
  Camera* camera = Camera::main();
  if (!camera) return;
  const Vector2 pointer = Input::mousePosition();
  if (Input::GetMouseButtonDown(0)) start = Vector3(pointer, 0);
  if (Input::GetMouseButton(0)) {
    ray = camera->ScreenPointToRay(Vector3(pointer, 0));
    RaycastHit h;
    if (Physics::Raycast(ray.origin, ray.direction, Physics::kInfinity, h)) {
      hit = h;
      obj = h.gameObject;
      // Stays set when the pointer moves off the object again; the release clears it.
      if (Eligible(h.gameObject)) started = true;
    }
  }
  if (Input::GetMouseButtonUp(0) && started) {
    end = Vector3(pointer, 0);
    Cut(*camera);
    started = false;
  }
  hit.collider = nullptr;
  hit.rigidbody = nullptr;
  hit.gameObject = nullptr;
}

void MouseSplit::Cut(Camera& camera) {
  const float near = camera.nearClipPlane;
  // Both points are taken at the near plane's depth, so their difference is the swipe's direction
  // in world space.
  const Vector3 line = camera.ScreenToWorldPoint(Vector3(end.x, end.y, near)) -
                       camera.ScreenToWorldPoint(Vector3(start.x, start.y, near));
  // With 5 samples, a swipe from x = 100 to 200 is sampled at 100, 120, 140, 160 and 180.
  for (std::int32_t i = 0; i < raycastCount; ++i) {
    // Samples at 0, 1/n, ..., (n-1)/n of the swipe: never the release point itself.
    const Vector3 sample = start + (end - start) * (static_cast<float>(i) / static_cast<float>(raycastCount));
    const Ray r = camera.ScreenPointToRay(sample);
    RaycastHit h;
    if (!Physics::Raycast(r.origin, r.direction, Physics::kInfinity, h)) continue;
    // The cross product is perpendicular to both the swipe and the ray, so the plane through the
    // hit point contains both.
    const Vector3 normal = Math::Normalize(glm::cross(line, r.direction));
    // A tap (no swipe line) has no plane to cut along.
    if (Math::SqrMagnitude(normal) == 0) continue;
    std::vector<CutPlane> planes{CutPlane{normal, h.point}};
    // An object hit by several samples gets a separate request for each.
    if (SplitScheduler* s = scheduler.Get())
      s->Enqueue(h.gameObject, std::move(planes));
    else
      Splittable::SendSplit(h.gameObject, planes);
  }
}

#include "app/prop_bodies.h"

#include <algorithm>
#include <cmath>

#include "mechanisms/clay_deformation.h"
#include "platform/game_object.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_filter.h"
#include "platform/scene.h"
#include "platform/transform.h"

std::vector<GameObject*> PropBodies() {
  std::vector<GameObject*> out;
  for (Rigidbody* rb : FindObjectsOfType<Rigidbody>()) {
    GameObject* go = rb->gameObject();
    if (go->transform()->root()->gameObject()->tag == "Player") continue;
    out.push_back(go);
  }
  return out;
}

Vector3 PropSize(GameObject* go) {
  const Vector3 scale = go->transform()->lossyScale();
  if (auto* filter = go->GetComponent<MeshFilter>(); filter && filter->sharedMesh) {
    const MeshBounds b = filter->sharedMesh->bounds();
    return scale * (b.max - b.min);
  }
  return scale;
}

void DentReplay::AdvanceTo(ClayDeformation& clay, uint32_t tick) {
  if (on_.Get() != &clay) on_ = &clay, next_ = 0, stepsLeft_ = 0;
  if (next_ == dents_.size() && stepsLeft_ == 0) return;
  if (!clay.targetMesh) clay.Start();  // its component is off on a client: the mesh is taken here
  constexpr double kTicksPerStep = 60.0 * 0.02;
  const int windowSteps = static_cast<int>(std::lround(ClayDeformation::kWindowSeconds / 0.02f));
  for (;;) {
    const bool impact = next_ < dents_.size() && dents_[next_].tick <= tick;
    const double until = impact ? dents_[next_].tick : tick;
    for (; stepsLeft_ > 0 && at_ + kTicksPerStep <= until + 1e-9; --stepsLeft_, at_ += kTicksPerStep) clay.Step(0.02f);
    if (stepsLeft_ == 0) at_ = std::max(at_, until);  // idle: nothing to compute meanwhile
    if (!impact) return;
    const Dent& d = dents_[next_++];
    clay.point = d.point;
    clay.force = d.force;
    at_ = d.tick;
    stepsLeft_ = windowSteps;
  }
}

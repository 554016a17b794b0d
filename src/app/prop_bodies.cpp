#include "app/prop_bodies.h"

#include <algorithm>
#include <cmath>

#include "content/look.h"
#include "content/stage_builder.h"
#include "match/ltem_object.h"
#include "mechanisms/clay_deformation.h"
#include "platform/physics/collider.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/text_mesh.h"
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
    // A mesh 0.5 wide at scale 2 measures 1; without a mesh the scale alone is the size.
    return scale * (b.max - b.min);
  }
  return scale;
}

uint8_t PropLookOf(GameObject* go) {
  auto* item = go ? go->GetComponent<LtemObject>() : nullptr;
  return item && item->key == "Crate" ? kLookCrate : kLookBox;
}

bool KeptOnClient(Component* c) {
  return dynamic_cast<Look*>(c) || dynamic_cast<MeshRenderer*>(c) || dynamic_cast<MeshFilter*>(c) ||
         dynamic_cast<Collider*>(c) || dynamic_cast<Rigidbody*>(c) || dynamic_cast<TextMesh*>(c);
}

void MakeInert(GameObject* go) {
  for (Component* c : go->GetComponentsInChildren<Component>(true)) {
    if (auto* rb = dynamic_cast<Rigidbody*>(c)) rb->isKinematic = true;
    else if (!KeptOnClient(c)) c->SetEnabled(false);
  }
}

GameObject* BuildStandIn(Scene& s, uint8_t look, Vector3 size) {
  GameObject* go = nullptr;
  if (look == kLookCrate) {
    // The template brings its own dimensions, so size counts only for the box.
    go = Instantiate(Content::CratePrefab());
  } else {
    go = s.CreateGameObject("PropStandIn");
    Look* box = go->AddComponent<Look>();
    box->shape = LookShape::Box;
    box->size = size;
    box->color = Color(0.72f, 0.52f, 0.3f);
  }
  MakeInert(go);
  return go;
}

void DentReplay::AdvanceTo(ClayDeformation& clay, uint32_t tick) {
  if (on_.Get() != &clay) on_ = &clay, next_ = 0, stepsLeft_ = 0;
  if (next_ == dents_.size() && stepsLeft_ == 0) return;
  if (!clay.targetMesh) clay.Start();  // its component is off on a client: the mesh is taken here
  // A step lasts 1.2 ticks, so at_ has to be fractional. A dent at tick 100 advanced to tick 103
  // steps to 101.2 and 102.4; the step to 103.6 waits for a later call.
  constexpr double kTicksPerStep = 60.0 * 0.02;
  const int windowSteps = static_cast<int>(std::lround(ClayDeformation::kWindowSeconds / 0.02f));
  for (;;) {
    const bool impact = next_ < dents_.size() && dents_[next_].tick <= tick;
    const double until = impact ? dents_[next_].tick : tick;
    // The tolerance keeps rounding in the repeated 1.2 from delaying a step that ends on a whole
    // tick, as every fifth does.
    for (; stepsLeft_ > 0 && at_ + kTicksPerStep <= until + 1e-9; --stepsLeft_, at_ += kTicksPerStep) clay.Step(0.02f);
    if (stepsLeft_ == 0) at_ = std::max(at_, until);  // idle: nothing to compute meanwhile
    if (!impact) return;
    const Dent& d = dents_[next_++];
    clay.point = d.point;
    clay.force = d.force;
    at_ = d.tick;
    // An impact during a running window restarts the count instead of adding to it.
    stepsLeft_ = windowSteps;
  }
}

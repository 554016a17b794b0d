#include "app/prop_bodies.h"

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

#include "core/if_trigger.h"

#include <algorithm>

#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace {
void CollectActive(GameObject* go, std::vector<Ref<GameObject>>& out) {
  if (!go->activeInHierarchy()) return;
  out.emplace_back(go);
  for (Transform* child : go->transform()->children()) CollectActive(child->gameObject(), out);
}

bool SameTransform(const Ref<GameObject>& entry, const GameObject* o) {
  return entry && entry->transform() == o->transform();
}
}  // namespace

void IfTrigger::Start() {
  triggerObjectList = {};
  if (noGame) RebuildChilds();
}

void IfTrigger::RebuildChilds() {
  childs.clear();
  if (noGame) CollectActive(noGame.Get(), childs);
}

void IfTrigger::DropDestroyed() {
  auto& list = triggerObjectList;
  list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<GameObject>& r) { return !r; }), list.end());
}

bool IfTrigger::Admitted(GameObject* o) {
  if (!o) return false;
  if (ifRigidbody && !o->GetComponent<Rigidbody>()) return false;  // one on a parent does not count
  if (tagList) {
    bool found = false;
    for (const auto& tag : *tagList) {
      if (!tag) return false;  // an absent entry fails the comparison
      if (*tag == o->tag) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  RebuildChilds();
  for (const Ref<GameObject>& entry : childs)
    if (SameTransform(entry, o)) return false;
  return true;
}

void IfTrigger::OnTriggerEnter(Collider* other) {
  try {
    GameObject* o = other ? other->gameObject() : nullptr;
    if (!Admitted(o)) return;
    ifTrigger = true;
    triggerObject = o;
  } catch (...) {
  }
}

void IfTrigger::OnTriggerStay(Collider* other) {
  try {
    DropDestroyed();
    if (triggerObjectList.empty()) {
      triggerObjectList = {};
      ifTrigger = false;
    }
    GameObject* o = other ? other->gameObject() : nullptr;
    if (!Admitted(o)) return;
    ifTrigger = true;
    triggerObject = o;
    if (std::none_of(triggerObjectList.begin(), triggerObjectList.end(),
                     [o](const Ref<GameObject>& e) { return SameTransform(e, o); }))
      triggerObjectList.emplace_back(o);
  } catch (...) {
  }
}

void IfTrigger::OnTriggerExit(Collider* other) {
  try {
    GameObject* o = other ? other->gameObject() : nullptr;
    if (!Admitted(o)) return;
    ifTrigger = false;
    triggerObject = nullptr;
    auto& list = triggerObjectList;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [o](const Ref<GameObject>& r) { return !r || SameTransform(r, o); }),
               list.end());
  } catch (...) {
  }
}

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
  childTransforms.clear();
  GameObject* root = noGame.Get();
  if (root) CollectActive(root, childs);
  for (const Ref<GameObject>& entry : childs) childTransforms.push_back(entry->transform());
  std::sort(childTransforms.begin(), childTransforms.end(), std::less<const Transform*>());
  childsRoot = root;
  childsVersion = root ? root->transform()->treeVersion() : 0;
  childsRootActive = root && root->activeInHierarchy();
  childsBuilt = true;
}

void IfTrigger::RefreshChilds() {
  const GameObject* root = noGame.Get();
  if (childsBuilt && root == childsRoot.Get() &&
      (!root || (root->transform()->treeVersion() == childsVersion && root->activeInHierarchy() == childsRootActive)))
    return;
  RebuildChilds();
}

void IfTrigger::DropDestroyed() {
  // Entries only come from admitted (live) objects, and readers only take some out: while no
  // object has been destroyed since the last sweep there is nothing to drop.
  if (listCheckedAt == Object::DestroyedCount()) return;
  auto& list = triggerObjectList;
  list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<GameObject>& r) { return !r; }), list.end());
  listCheckedAt = Object::DestroyedCount();
}

bool IfTrigger::Admitted(GameObject* o) {
  if (!o) return false;
  // The tags first: the cheaper test, and the usual reason to turn an object away.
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
  if (ifRigidbody && !o->GetComponent<Rigidbody>()) return false;  // one on a parent does not count
  // The exclusion list as noGame's active hierarchy is now; rebuilt only when that changed.
  RefreshChilds();
  return !std::binary_search(childTransforms.begin(), childTransforms.end(), o->transform(),
                             std::less<const Transform*>());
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
      triggerObjectList.clear();  // a fresh empty list; its storage is kept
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

#pragma once
// Walks over an object's hierarchy the way the props expect: the object first, then its
// descendants depth first in child order.
#include <vector>

#include "platform/game_object.h"

namespace Mechanisms {

// activeOnly: skip objects that are not active in the hierarchy (and everything below them).
inline void CollectHierarchy(GameObject* root, bool activeOnly, std::vector<GameObject*>& out) {
  if (!root || (activeOnly && !root->activeInHierarchy())) return;
  out.push_back(root);
  for (Transform* child : root->transform()->children()) CollectHierarchy(child->gameObject(), activeOnly, out);
}

inline std::vector<GameObject*> Hierarchy(GameObject* root, bool activeOnly) {
  std::vector<GameObject*> out;
  CollectHierarchy(root, activeOnly, out);
  return out;
}

inline bool TagListed(const std::vector<std::string>& tags, const std::string& tag) {
  for (const std::string& t : tags)
    if (t == tag) return true;
  return false;
}

}  // namespace Mechanisms

// Resources::Load<Material>: material descriptions under the asset folder (.json).
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/debug.h"
#include "platform/render/material.h"
#include "platform/resource_path.h"
#include "platform/resources.h"

namespace {
// Weak, so a material lives as long as its users and is shared while it does.
std::map<std::string, std::weak_ptr<Material>>& Cache() {
  static std::map<std::string, std::weak_ptr<Material>> cache;
  return cache;
}
}  // namespace

template <>
std::shared_ptr<Material> Resources::Load<Material>(std::string_view path) {
  // Either separator names the same file.
  std::string key(path);
  std::replace(key.begin(), key.end(), '\\', '/');
  auto& cache = Cache();
  if (auto it = cache.find(key); it != cache.end())
    if (auto alive = it->second.lock()) return alive;
  // A sound or a missing file has no .json here and reads as not loaded, quietly: callers try
  // a second path.
  auto file = ResourcePath::Find(path, ResourceKind::Material);
  if (!file) return nullptr;
  std::ifstream in(*file, std::ios::binary);
  std::stringstream text;
  if (in.is_open()) text << in.rdbuf();
  if (!in.is_open() || in.bad()) {
    Debug::Log("Resources: cannot read the material \"" + key + "\"");
    return nullptr;
  }
  std::string why;
  bool otherKind = false;
  auto material = Material::FromJson(text.str(), &why, &otherKind);
  if (!material) {
    // Another kind of asset (the audio mixer is .json too) is simply not a material.
    if (!otherKind) Debug::Log("Resources: the material \"" + key + "\" is unusable: " + why);
    return nullptr;
  }
  if (material->name.empty()) {
    const size_t cut = key.find_last_of('/');
    material->name = cut == std::string::npos ? key : key.substr(cut + 1);
  }
  cache[key] = material;
  return material;
}

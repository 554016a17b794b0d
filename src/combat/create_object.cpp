#include "combat/create_object.h"

std::optional<std::vector<Ref<GameObject>>> CreateObject::LocationCreateObject() {
  if (!game || !transforms) return std::nullopt;
  std::vector<Ref<GameObject>> copies;
  for (const Ref<GameObject>& location : *transforms)
    for (Ref<GameObject>& copy : CreateOneObject(location.Get())) copies.push_back(std::move(copy));
  return copies;
}

std::vector<Ref<GameObject>> CreateObject::CreateOneObject(GameObject* location) {
  if (!location) return {};
  // A new scene object of its own, placed and turned as the location.
  const Transform* at = location->transform();
  GameObject* copy = Instantiate(game, at->position(), Math::Euler(at->eulerAngles()));
  return {Ref<GameObject>(copy)};
}

#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/component.h"

// Trigger-volume sensor: tells whether an admitted object is inside, which came last and which
// ones are inside.
class IfTrigger : public Component {
 public:
  // An entry may be absent (std::nullopt): the comparison stops there and admits nothing more.
  using TagList = std::vector<std::optional<std::string>>;

  bool ifTrigger = false;
  // The hierarchy whose active part is ignored. Without it nothing is excluded.
  Ref<GameObject> noGame;
  // Admitted tags; absent admits every tag, an empty list admits nothing.
  std::optional<TagList> tagList;
  // Only objects that carry a rigid body themselves are admitted.
  bool ifRigidbody = true;
  // Admitted occupants in the order of their first occupied callback. Readers may remove
  // entries; destroyed entries stay until the next occupied or leave callback.
  std::vector<Ref<GameObject>> triggerObjectList;

  GameObject* GetTriggerObject() const { return triggerObject.Get(); }
  std::vector<Ref<GameObject>>& GetTriggerObjectList() { return triggerObjectList; }

  void Start() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerStay(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
  bool WantsUpdate() const override { return false; }

 private:
  bool Admitted(GameObject* o);
  void RebuildChilds();
  // Rebuilds childs when noGame's active hierarchy changed since the last build.
  void RefreshChilds();
  void DropDestroyed();
  std::vector<Ref<GameObject>> childs;
  Ref<GameObject> triggerObject;
  // What childs was built from, so that a step asking again does not walk the rig again, and
  // the transforms of childs sorted for the look-up (valid while the build is current: any
  // change below noGame, destroys included, moves its tree version).
  Ref<GameObject> childsRoot;
  unsigned long long childsVersion = 0;
  bool childsRootActive = false;
  bool childsBuilt = false;
  std::vector<const Transform*> childTransforms;
  // The destroyed-object count when triggerObjectList was last cleared of destroyed entries.
  unsigned long long listCheckedAt = ~0ull;
};

#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/component.h"

class AttackControlSingle;

// Attacks while an object with a listed tag is inside this trigger volume; disarms when it leaves.
class TriggerAttackSingle : public Component {
 public:
  Ref<AttackControlSingle> attackSingle;
  std::optional<std::vector<std::string>> tagList;
  // Root of the sub-tree whose own parts are ignored; this object when unset.
  Ref<GameObject> noGame;

  void Start() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerStay(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
  bool WantsUpdate() const override { return false; }

 private:
  void Provoke(Collider* other, bool ifAtt);
  // The active objects of noGame's sub-tree at start; absent before start.
  std::optional<std::vector<Ref<GameObject>>> childs;
};

#pragma once
#include "platform/component.h"

class RoleGame;

// The selection volume: the last rig seen inside is the player's kind, recorded every frame as
// the stored "RoleType" or in the role file "/Data/Role.json".
class RoleTrigger : public Component {
 public:
  bool ifPlayerPrefs = false;
  Ref<RoleGame> roleGame;

  void Awake() override;
  void OnDestroy() override;
  void Update() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerStay(Collider* other) override;

  void OnRoleJsonStoring();

 private:
  void See(Collider* other);
};

// The role file's line for a kind: {"roleType":3} and a line end.
std::string RoleFileText(int roleType);

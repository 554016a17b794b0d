#pragma once
// Small stage pieces for the match tests: fighter roots with a health control and a bare rig.
#include <string>

#include "combat/volume_control_single.h"
#include "fighter/create_player_single.h"
#include "fighter/role_game.h"
#include "platform/scene.h"

namespace match_test {

struct Fighter {
  GameObject* root = nullptr;
  GameObject* body = nullptr;
  VolumeControlSingle* volume = nullptr;
};

// A root tagged "Player" whose assembly chose a rig with a trunk; with health unless told not to.
inline Fighter MakeFighter(const std::string& name, bool withHealth = true) {
  BuildScope scope;
  Fighter f;
  f.root = NewGameObject(name);
  f.root->tag = "Player";
  GameObject* rig = NewGameObject(name + "Rig", f.root->transform());
  f.body = NewGameObject("body", rig->transform());
  auto* roleGame = rig->AddComponent<RoleGame>();
  roleGame->body = f.body;
  f.root->AddComponent<CreatePlayerSingle>()->gamePlayer = rig;
  if (withHealth) f.volume = f.root->AddComponent<VolumeControlSingle>();
  return f;
}

}  // namespace match_test

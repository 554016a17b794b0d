/*
 * Polls the keyboard each frame and passes key changes on: the attack hears both press and
 * release, jump and skill only the press. An unset control is skipped.
 */
#include "frontend/key_controls.h"

#include "combat/attack_control_single.h"
#include "combat/jumping_control_single.h"
#include "combat/skills_control_single.h"
#include "platform/input/input.h"

void KeyControls::Update() {
  if (attack) {
    if (Input::GetKeyDown(KeyCode::J)) attack->Attack(true);
    if (Input::GetKeyUp(KeyCode::J)) attack->Attack(false);
  }
  if (jumping && Input::GetKeyDown(KeyCode::Space)) jumping->Jumping();
  if (skills && Input::GetKeyDown(KeyCode::K)) skills->Skills();
}

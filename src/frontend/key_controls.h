#pragma once
#include "platform/component.h"
#include "platform/input/input.h"

// A keyboard's share of play for one seat: strike held, jump and skill presses go to the seat's
// next command. The single player's keys are J, Space and K (the on-screen stick reads WASD and
// the arrows); on a shared screen each half of the keyboard is a seat with a stick of its own.
class KeyControls : public Component {
 public:
  int seat = 0;
  KeyCode strikeKey = KeyCode::J;
  KeyCode jumpKey = KeyCode::Space;
  KeyCode skillKey = KeyCode::K;
  // With stick keys set the seat's stick is these four (up is +z, right +x).
  bool ownStick = false;
  KeyCode upKey = KeyCode::W, downKey = KeyCode::S, leftKey = KeyCode::A, rightKey = KeyCode::D;

  void Update() override;
};

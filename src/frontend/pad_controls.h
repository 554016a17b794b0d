#pragma once
#include "platform/component.h"

// A game pad's share of play for one seat: X strikes while held, A jumps, Y fires the skill; with
// a pad of its own (a shared screen) its left stick is the seat's stick too. Pad -1 reads every
// connected pad together (the single player, whose on-screen stick already reads the sticks).
class PadControls : public Component {
 public:
  int seat = 0;
  int pad = -1;

  void Update() override;

 private:
  bool striking_ = false;
};

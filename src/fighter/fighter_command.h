#pragma once
#include <cstdint>

// What one human source asks of one fighter for one tick: the touch stick and buttons, a keyboard
// half, a game pad, the autopilot, a replay or the network all fill these and nothing else.
// Stick axes are world x and z in [-1, 1], the vector at most 1 long; strike is held, jump and
// skill are presses that count once in the tick they arrive.
struct FighterCommand {
  uint32_t tick = 0;
  float stickX = 0;
  float stickZ = 0;
  bool strike = false;
  bool jump = false;
  bool skill = false;

  bool SameInput(const FighterCommand& o) const {
    return stickX == o.stickX && stickZ == o.stickZ && strike == o.strike && jump == o.jump && skill == o.skill;
  }
};

// Stick axes as stored and sent: one signed byte each, so a replayed or networked command is
// the same command on every machine.
inline int8_t QuantiseStickAxis(float v) {
  if (v != v) v = 0;  // NaN: the stick let go
  if (v < -1.0f) v = -1.0f;
  if (v > 1.0f) v = 1.0f;
  const float s = v * 127.0f;
  return static_cast<int8_t>(s >= 0 ? static_cast<int>(s + 0.5f) : -static_cast<int>(-s + 0.5f));
}
inline float StickAxisFromByte(int8_t b) { return b < -127 ? -1.0f : static_cast<float>(b) / 127.0f; }

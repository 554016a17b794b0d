#pragma once
#include "platform/component.h"

class AttackControlSingle;

// Between the player's strike input (button, key) and the attack control. With tapToStrike off
// a press attacks and a release disarms at once. With it on ("轻点出拳"), a release that comes
// before the swing is over is held back until the swing's end, so a quick tap keeps the hands
// armed for the whole swing; a longer press still lasts as long as it is held.
class TapLatch : public Component {
 public:
  Ref<AttackControlSingle> attack;
  bool tapToStrike = false;
  float swingSeconds = 0.9f;  // the attack control's swing

  // The stored setting that turns the latch on: int 1 on, 0 or missing off; any other value
  // is off with one line (the lobby's toggle reads it the same way).
  static constexpr const char* kSettingKey = "TapToStrike";
  static bool SettingOn();

  void Press();
  void Release();
  // The input is held, or a tap's release is still held back.
  bool Holding() const { return pressed_ || latched_; }
  bool WantsUpdate() const override { return false; }

 private:
  Routine OnLatchedRelease(float wait, unsigned press);

  bool pressed_ = false;
  bool latched_ = false;
  double pressedAt_ = 0;
  unsigned presses_ = 0;
};

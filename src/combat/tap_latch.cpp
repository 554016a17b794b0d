/*
 * Passes a press on at once and times its release; a short tap's release waits in a coroutine,
 * which gives way if presses_ shows a newer press.
 */
#include "combat/tap_latch.h"

#include "combat/attack_control_single.h"
#include "platform/stored_settings.h"
#include "platform/time.h"

bool TapLatch::SettingOn() { return StoredSettings::GetSwitch(kSettingKey); }

void TapLatch::Press() {
  pressed_ = true;
  latched_ = false;
  pressedAt_ = Time::timeAsDouble;
  ++presses_;
  if (attack) attack->Attack(true);
}

void TapLatch::Release() {
  if (!pressed_) return;
  pressed_ = false;
  const double held = Time::timeAsDouble - pressedAt_;
  if (!tapToStrike || held >= swingSeconds) {
    if (attack) attack->Attack(false);
    return;
  }
  latched_ = true;
  // With a 0.9 s swing, a tap held for 0.25 s is released 0.65 s later.
  StartCoroutine(OnLatchedRelease(static_cast<float>(swingSeconds - held), presses_));
}

Routine TapLatch::OnLatchedRelease(float wait, unsigned press) {
  co_await WaitForSeconds{wait};
  // A new press since then owns the input now.
  if (press != presses_ || pressed_) co_return;
  latched_ = false;
  if (attack) attack->Attack(false);
}

#pragma once
#include "platform/component.h"
#include "platform/ui/pointer_events.h"

class AttackControlSingle;
class TapLatch;

// The on-screen attack button: pressing attacks, releasing disarms. With a seat set, both become
// the seat's strike input (its commands go through its fighter's latch); else with a latch set,
// both go through it (the tap-to-strike setting).
class ButtonAttackSingle : public Component, public IPointerDownHandler, public IPointerUpHandler {
 public:
  Ref<AttackControlSingle> attackSingle;
  Ref<TapLatch> latch;
  int seat = -1;

  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  bool WantsUpdate() const override { return false; }
};

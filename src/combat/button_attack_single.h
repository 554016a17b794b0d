#pragma once
#include "platform/component.h"
#include "platform/ui/pointer_events.h"

class AttackControlSingle;

// The on-screen attack button: pressing attacks, releasing disarms.
class ButtonAttackSingle : public Component, public IPointerDownHandler, public IPointerUpHandler {
 public:
  Ref<AttackControlSingle> attackSingle;

  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  bool WantsUpdate() const override { return false; }
};

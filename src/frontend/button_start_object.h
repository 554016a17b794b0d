#pragma once
#include "platform/component.h"
#include "platform/ui/pointer_events.h"

// Hover feedback: while the pointer is over the control, cutObject stands in for startObject.
class ButtonStartObject : public Component, public IPointerEnterHandler, public IPointerExitHandler {
 public:
  Ref<GameObject> startObject;
  Ref<GameObject> cutObject;

  void OnPointerEnter(PointerEventData& eventData) override;
  void OnPointerExit(PointerEventData& eventData) override;

  bool WantsUpdate() const override { return false; }
};

#pragma once
#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

// A push button: a left press and release on it calls onClick, while it is interactable.
class Button : public Selectable, public IPointerClickHandler {
 public:
  UiEvent<> onClick;

  void OnPointerClick(PointerEventData& eventData) override;
};

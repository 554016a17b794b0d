#pragma once
#include "platform/component.h"
#include "platform/ui/pointer_events.h"

class Text;

// Hover feedback: the text takes colorEnter while the pointer is over the control and colorExit
// after it has left, always fully opaque.
class ButtonTextColor : public Component, public IPointerEnterHandler, public IPointerExitHandler {
 public:
  Ref<Text> text;
  Color colorEnter = Color::White();
  Color colorExit = Color::White();

  void OnPointerEnter(PointerEventData& eventData) override;
  void OnPointerExit(PointerEventData& eventData) override;
  // As ButtonBackground: back to colorExit when hidden or cleared.
  void OnDisable() override { Clear(); }
  void Clear();

  bool WantsUpdate() const override { return false; }
};

#pragma once
#include <vector>

#include "platform/component.h"
#include "platform/ui/pointer_events.h"

class Graphic;

struct ColorBlock {
  Color normalColor = Color::White();
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1;
  float fadeDuration = 0.1f;  // seconds of real time
};

// The common part of buttons and sliders: the interactable switch and the colour tint of the
// target graphic for the normal, hovered, pressed and disabled states.
class Selectable : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler {
 public:
  enum class Transition { None, ColorTint };
  enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

  bool interactable = true;
  Transition transition = Transition::ColorTint;
  ColorBlock colors;
  Ref<Graphic> targetGraphic;  // unset: the graphic on this object

  // The switch, the enabled flag and every canvas group above.
  bool IsInteractable() const;
  SelectionState currentSelectionState() const;
  bool IsHighlighted() const { return !inside_.empty(); }
  bool IsPressed() const;

  void OnPointerEnter(PointerEventData& eventData) override;
  void OnPointerExit(PointerEventData& eventData) override;
  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;

  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;

 protected:
  Graphic* Target() const;
  // Jumps the tint to the current state's colour (no fade).
  void SnapTint();

 private:
  Color StateColor() const;
  std::vector<int> inside_;  // pointers over the control
  std::vector<int> down_;    // pointers pressing it
};

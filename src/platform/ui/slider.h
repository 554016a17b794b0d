#pragma once
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

// A value between minValue and maxValue, shown by a fill and a handle and set by pressing or
// dragging along the slide area (the handle's parent, else the fill's parent, else the slider
// itself). Setting the value from code notifies the listeners too, as a drag does.
class Slider : public Selectable, public IDragHandler {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

  Ref<RectTransform> fillRect;    // its anchors span from the start to the value
  Ref<RectTransform> handleRect;  // its anchors sit at the value
  Direction direction = Direction::LeftToRight;
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  UiEvent<float> onValueChanged;

  // Clamped to the range (and rounded for wholeNumbers) as read.
  float value() const { return ClampValue(value_); }
  // Notifies onValueChanged when the value changes. NaN is refused with a log line.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;
  void SetNormalizedValue(float t);

  void OnPointerDown(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void Start() override;
  void Update() override;

 private:
  float ClampValue(float v) const;
  void Set(float v, bool notify);
  void UpdateVisuals();
  void UpdateDrag(const PointerEventData& eventData);
  RectTransform* SlideArea() const;
  bool horizontal() const { return direction == Direction::LeftToRight || direction == Direction::RightToLeft; }
  bool reversed() const { return direction == Direction::RightToLeft || direction == Direction::TopToBottom; }

  float value_ = 0;
  Vector2 grabOffset_{0};  // where on the handle the press began, so grabbing it does not jump
};

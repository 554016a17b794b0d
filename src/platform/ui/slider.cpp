/*
 * Maps pointer positions to values and values to anchors. A press or drag goes through UpdateDrag
 * and SetNormalizedValue to Set, which clamps, moves the visuals and then notifies. Reads clamp
 * value_ again, so a range changed by hand counts at once, and Update brings the fill and handle
 * in line each frame.
 */
#include "platform/ui/slider.h"

#include <cmath>

#include "platform/debug.h"
#include "platform/game_object.h"

float Slider::ClampValue(float v) const {
  // Swapped bounds are accepted: with minValue 10 and maxValue 0 the value stays within 0 to 10,
  // and 2 normalizes to 0.8.
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = Math::Clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  return v;
}

void Slider::Set(float v, bool notify) {
  if (std::isnan(v)) {
    Debug::Log("Slider " + gameObject()->name + ": ignored a NaN value");
    return;
  }
  const float before = value();
  value_ = ClampValue(v);
  UpdateVisuals();
  // Compares the values as read, after clamping: SetValue(5) on a 0 to 1 slider already at 1
  // notifies nobody.
  if (notify && value() != before) onValueChanged.Invoke(value());
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

float Slider::normalizedValue() const {
  if (minValue == maxValue) return 0;
  return Math::Clamp01((value() - minValue) / (maxValue - minValue));
}

void Slider::SetNormalizedValue(float t) {
  if (std::isnan(t)) {
    Debug::Log("Slider " + gameObject()->name + ": ignored a NaN value");
    return;
  }
  SetValue(minValue + (maxValue - minValue) * Math::Clamp01(t));
}

void Slider::UpdateVisuals() {
  const int axis = horizontal() ? 0 : 1;
  const float t = normalizedValue();
  if (RectTransform* fill = fillRect.Get()) {
    // Reversed with t 0.25, the fill spans 0.75 to 1 and the handle sits at 0.75. The other axis
    // keeps its anchors.
    if (reversed()) {
      fill->anchorMin[axis] = 1 - t;
      fill->anchorMax[axis] = 1;
    } else {
      fill->anchorMin[axis] = 0;
      fill->anchorMax[axis] = t;
    }
  }
  if (RectTransform* handle = handleRect.Get()) {
    const float at = reversed() ? 1 - t : t;
    handle->anchorMin[axis] = at;
    handle->anchorMax[axis] = at;
  }
}

RectTransform* Slider::SlideArea() const {
  for (const Ref<RectTransform>* r : {&handleRect, &fillRect})
    if (RectTransform* rt = r->Get())
      if (Transform* p = rt->transform()->parent())
        if (auto* area = p->gameObject()->GetComponent<RectTransform>()) return area;
  return GetComponent<RectTransform>();
}

void Slider::UpdateDrag(const PointerEventData& e) {
  RectTransform* area = SlideArea();
  if (!area) return;
  Vector2 local;
  if (!area->ScreenPointToLocalPoint(e.position, local)) return;
  const UiRect r = area->rect();
  const int axis = horizontal() ? 0 : 1;
  if (!(r.size()[axis] > 0)) return;
  // Both local and r are relative to the area's pivot: 200 wide with a centred pivot and no grab
  // offset, local 50 gives (50 + 100) / 200 = 0.75.
  float t = (local[axis] - grabOffset_[axis] - r.min()[axis]) / r.size()[axis];
  if (reversed()) t = 1 - t;
  SetNormalizedValue(t);
}

void Slider::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  if (e.button != PointerButton::Left || !IsInteractable()) return;
  // OnDrag reuses this offset, so one from an earlier grab must not carry over to a press beside
  // the handle.
  grabOffset_ = Vector2(0);
  if (RectTransform* handle = handleRect.Get(); handle && handle->ContainsScreenPoint(e.position)) {
    // Keep the point where the handle was grabbed under the pointer.
    Vector2 local;
    if (handle->ScreenPointToLocalPoint(e.position, local)) grabOffset_ = local - handle->rect().center();
    // Grabbing the handle leaves the value alone until a drag arrives.
    return;
  }
  UpdateDrag(e);
}

void Slider::OnDrag(PointerEventData& e) {
  if (e.button != PointerButton::Left || !IsInteractable()) return;
  UpdateDrag(e);
}

void Slider::Start() {
  Selectable::Start();
  UpdateVisuals();
}

void Slider::Update() {
  Selectable::Update();
  UpdateVisuals();  // the range may have been changed by hand
}

/*
 * Keeps a control's tint in step with its state. Pointer events only edit two lists of pointer
 * ids; the state is derived from those lists and IsInteractable whenever it is asked for, and
 * Update fades the target graphic towards that state's colour. Start and OnEnable jump straight to
 * it.
 */
#include "platform/ui/selectable.h"

#include <algorithm>
#include <cmath>

#include "platform/game_object.h"
#include "platform/time.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/graphic.h"

namespace {
void AddId(std::vector<int>& v, int id) {
  if (std::find(v.begin(), v.end(), id) == v.end()) v.push_back(id);
}
void RemoveId(std::vector<int>& v, int id) { std::erase(v, id); }

Color Scaled(Color c, float m) { return {c.r * m, c.g * m, c.b * m, c.a * m}; }
}  // namespace

bool Selectable::IsInteractable() const {
  return interactable && isActiveAndEnabled() && UiGroups::Of(gameObject()).interactable;
}

// A press slid off the control stops showing and shows again on return, since down_ keeps the
// pointer until its button goes up.
bool Selectable::IsPressed() const { return !down_.empty() && !inside_.empty(); }

Selectable::SelectionState Selectable::currentSelectionState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  // A pressed control is also highlighted, so Pressed has to be tested first.
  if (IsPressed()) return SelectionState::Pressed;
  if (IsHighlighted()) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

Graphic* Selectable::Target() const {
  if (Graphic* g = targetGraphic.Get()) return g;
  return GetComponent<Graphic>();
}

Color Selectable::StateColor() const {
  switch (currentSelectionState()) {
    case SelectionState::Highlighted: return Scaled(colors.highlightedColor, colors.colorMultiplier);
    case SelectionState::Pressed: return Scaled(colors.pressedColor, colors.colorMultiplier);
    case SelectionState::Disabled: return Scaled(colors.disabledColor, colors.colorMultiplier);
    case SelectionState::Normal: break;
  }
  return Scaled(colors.normalColor, colors.colorMultiplier);
}

void Selectable::SnapTint() {
  if (transition != Transition::ColorTint) return;
  if (Graphic* g = Target()) g->SetTint(StateColor());
}

void Selectable::OnPointerEnter(PointerEventData& e) { AddId(inside_, e.pointerId); }
void Selectable::OnPointerExit(PointerEventData& e) { RemoveId(inside_, e.pointerId); }

void Selectable::OnPointerDown(PointerEventData& e) {
  if (e.button != PointerButton::Left || !IsInteractable()) return;
  AddId(down_, e.pointerId);
}

void Selectable::OnPointerUp(PointerEventData& e) {
  // No interactable check, unlike the press: a control switched off mid-press must still drop the
  // pointer.
  if (e.button != PointerButton::Left) return;
  RemoveId(down_, e.pointerId);
}

void Selectable::Start() { SnapTint(); }

void Selectable::Update() {
  if (transition != Transition::ColorTint) return;
  Graphic* g = Target();
  if (!g) return;
  const Color want = StateColor();
  if (!(colors.fadeDuration > 0)) {
    g->SetTint(want);
    return;
  }
  // Every channel moves at the same rate, so a full change takes fadeDuration.
  const float step = Time::unscaledDeltaTime / colors.fadeDuration;
  // With fadeDuration 0.1 and a 0.02 s frame the step is 0.2, so white to 0.78 goes 1, 0.8, 0.78.
  const Color c = g->tint();
  g->SetTint({Math::MoveTowards(c.r, want.r, step), Math::MoveTowards(c.g, want.g, step),
              Math::MoveTowards(c.b, want.b, step), Math::MoveTowards(c.a, want.a, step)});
}

void Selectable::OnEnable() { SnapTint(); }

void Selectable::OnDisable() {
  // An id left here without its exit or up event would show the control as hovered or pressed once
  // enabled again.
  inside_.clear();
  down_.clear();
  if (transition != Transition::ColorTint) return;
  if (Graphic* g = Target()) g->SetTint(Scaled(colors.normalColor, colors.colorMultiplier));
}

/*
 * Sets the two objects to opposite states on each pointer event, so one of the pair is on and the
 * other off; with either unset, neither is touched.
 */
#include "frontend/button_start_object.h"

void ButtonStartObject::OnPointerEnter(PointerEventData&) {
  if (!startObject || !cutObject) return;
  startObject->SetActive(false);
  cutObject->SetActive(true);
}

void ButtonStartObject::OnPointerExit(PointerEventData&) {
  if (!startObject || !cutObject) return;
  startObject->SetActive(true);
  cutObject->SetActive(false);
}

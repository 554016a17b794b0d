/*
 * Sums frame times since the last OnEnable and deactivates the object at `seconds`.
 */
#include "frontend/show_briefly.h"

#include "platform/time.h"

void ShowBriefly::Update() {
  shown_ += Time::deltaTime;
  if (shown_ >= seconds) gameObject()->SetActive(false);
}

/*
 * Runs UiEvent's listeners through Lifecycle::Guard, keeping lifecycle.h out of the template
 * header.
 */
#include "platform/ui/ui_event.h"

#include "platform/lifecycle.h"

void UiDetail::GuardedCall(const std::function<void()>& f) { Lifecycle::Guard(f); }

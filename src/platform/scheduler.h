#pragma once
// Engine-internal: the routines and delayed calls of every component.
#include <functional>
#include <string>

#include "platform/routine.h"

class Component;

namespace Scheduler {
void Start(Component* owner, Routine::Handle h);
void StopAll(Component* owner);
void AddInvoke(Component* owner, const std::string& name, double at, float repeat, std::function<void()> fn);
void CancelInvoke(Component* owner, const std::string* name);
bool IsInvoking(const Component* owner, const std::string& name);
// Resumes routines waiting for the fixed step, or (frame) those whose wait is over and due calls.
void RunFixed();
void RunFrame();
void Clear();
}  // namespace Scheduler

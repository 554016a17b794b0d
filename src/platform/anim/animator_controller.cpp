/*
 * Holds the states and transitions as plain lists and resolves the names that link them. Links are
 * stored as text and looked up on use, so states and triggers may be added in any order. A lookup
 * that finds nothing gives -1 or null, and Validate logs such broken links.
 */
#include "platform/anim/animator_controller.h"

#include <utility>

#include "platform/anim/animation_clip.h"
#include "platform/debug.h"

AnimatorState& AnimatorController::AddState(std::string stateName, std::shared_ptr<const AnimationClip> clip) {
  states.push_back(AnimatorState{std::move(stateName), std::move(clip), 1.f, {}});
  // The reference is good only until the next AddState, which may move the whole list.
  return states.back();
}

AnimatorController& AnimatorController::AddTrigger(std::string trigger, std::string state, float duration) {
  transitions.push_back(AnimatorTransition{std::move(trigger), std::move(state), duration});
  return *this;
}

// With duplicate names the first state wins.
int AnimatorController::StateIndex(std::string_view stateName) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == stateName) return static_cast<int>(i);
  return -1;
}

const AnimatorState* AnimatorController::FindState(std::string_view stateName) const {
  const int i = StateIndex(stateName);
  return i < 0 ? nullptr : &states[static_cast<size_t>(i)];
}

const AnimatorTransition* AnimatorController::FindTransition(std::string_view trigger) const {
  for (const AnimatorTransition& t : transitions)
    if (t.trigger == trigger) return &t;
  return nullptr;
}

int AnimatorController::DefaultStateIndex() const {
  if (states.empty()) return -1;
  if (defaultState.empty()) return 0;
  // A default that names no state gives -1 rather than falling back to the first state.
  return StateIndex(defaultState);
}

int AnimatorController::ExitStateIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(states.size())) return -1;
  const std::string& exit = states[static_cast<size_t>(index)].exitState;
  // With "idle" as default at 0 and "hit" at 1, neither naming an exit, both give 0: "hit" returns
  // to "idle", while "idle" leads to itself, which Animator takes as staying put.
  return exit.empty() ? DefaultStateIndex() : StateIndex(exit);
}

bool AnimatorController::Validate() const {
  bool ok = true;
  // Records the problem and carries on, so one run logs them all.
  auto bad = [&](const std::string& what) {
    Debug::Log("AnimatorController \"" + name + "\": " + what);
    ok = false;
  };
  if (states.empty()) bad("has no states");
  if (!states.empty() && DefaultStateIndex() < 0) bad("default state \"" + defaultState + "\" does not exist");
  for (const AnimatorTransition& t : transitions)
    if (StateIndex(t.state) < 0) bad("trigger \"" + t.trigger + "\" leads to missing state \"" + t.state + "\"");
  for (const AnimatorState& s : states)
    if (!s.exitState.empty() && StateIndex(s.exitState) < 0)
      bad("state \"" + s.name + "\" exits to missing state \"" + s.exitState + "\"");
  return ok;
}

std::shared_ptr<AnimatorController> AnimatorController::SingleClip(std::shared_ptr<const AnimationClip> clip) {
  auto c = std::make_shared<AnimatorController>();
  // The name must be read before the clip is moved away on the next line.
  c->name = clip ? clip->name : std::string();
  c->AddState(c->name, std::move(clip));
  c->defaultState = c->name;
  return c;
}

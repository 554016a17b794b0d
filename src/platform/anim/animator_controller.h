#pragma once
// The state machine an Animator runs, built in code by content and shared (read-only) by every
// prefab copy: named states with their clips, a default state, and trigger transitions that
// reach a state from any state.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AnimationClip;

struct AnimatorState {
  std::string name;
  std::shared_ptr<const AnimationClip> clip;  // none: the state leaves the pose alone
  float speed = 1;
  // Where a non-looping clip goes when it ends; empty means the default state. A state whose exit
  // is itself holds its last pose.
  std::string exitState;
};

struct AnimatorTransition {
  std::string trigger;
  std::string state;
  float duration = 0.1f;  // cross-fade seconds from the pose at the moment of the transition
};

struct AnimatorController {
  std::string name;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;  // from any state; the first set trigger wins
  std::string defaultState;                     // the first state when empty
  float exitFade = 0.1f;                        // cross-fade when a clip ends into its exit state

  AnimatorState& AddState(std::string stateName, std::shared_ptr<const AnimationClip> clip);
  AnimatorController& AddTrigger(std::string trigger, std::string state, float duration = 0.1f);

  int StateIndex(std::string_view stateName) const;  // -1 if none
  const AnimatorState* FindState(std::string_view stateName) const;
  const AnimatorTransition* FindTransition(std::string_view trigger) const;
  int DefaultStateIndex() const;  // -1 if there are no states or the default names none
  // The state a clip ending in state `index` goes to (-1 if none).
  int ExitStateIndex(int index) const;

  // Logs what names nothing (default state, transition targets, exit states). True when sound.
  bool Validate() const;

  // One looping clip played while the animator is enabled: the usual prop controller.
  static std::shared_ptr<AnimatorController> SingleClip(std::shared_ptr<const AnimationClip> clip);
};

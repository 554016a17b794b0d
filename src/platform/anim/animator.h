#pragma once
// Plays an AnimatorController on the children of its object, once a frame in Update. Triggers
// switch states (with a short cross-fade); a non-looping clip that ends goes to its exit state.
// Disabling the component freezes the pose where it is; enabling resumes from the same time.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animator_controller.h"
#include "platform/component.h"

class AnimationClip;

class Animator : public Component {
 public:
  std::shared_ptr<const AnimatorController> controller;
  float speed = 1;  // playback rate; below 0 reads as 0
  // Props gated by a zone want a fresh start each time they are switched on.
  bool restartOnEnable = false;

  // Pending until the next evaluation takes its transition. A name no transition uses is ignored
  // (logged once per controller and name).
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerSet(std::string_view name) const;
  // Kept for game code to read back; no transition uses them yet.
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;

  // Switches at once, without a cross-fade; false (logged once) for an unknown state.
  bool Play(std::string_view stateName, float normalizedTime = 0);
  bool CrossFade(std::string_view stateName, float duration);

  // Empty before the first evaluation or without a controller.
  const std::string& currentStateName() const;
  bool IsInState(std::string_view stateName) const { return currentStateName() == stateName; }
  float stateTime() const { return stateTime_; }  // seconds since the state was entered
  float normalizedTime() const;                   // stateTime over the clip length
  bool isInTransition() const { return fadeDuration_ > 0; }

  // One step of dt seconds (times speed); Update calls it with the frame's delta.
  void Evaluate(float dt);
  // Forgets the resolved children, for a hierarchy that changed under a running state.
  void Rebind();

  void Update() override;
  void OnEnable() override;

 private:
  bool Sync();
  void Enter(int index, float time, float fade);
  void Apply();
  const AnimatorState* State() const;

  std::shared_ptr<const AnimatorController> active_;
  int state_ = -1;
  float stateTime_ = 0;
  float fadeDuration_ = 0;
  float fadeElapsed_ = 0;
  std::vector<Ref<GameObject>> bound_;  // per track of the state's clip
  std::vector<Quaternion> fromRotation_;
  std::vector<Vector3> fromPosition_;
  std::set<std::string, std::less<>> triggers_;
  std::map<std::string, bool, std::less<>> bools_;
  std::map<std::string, float, std::less<>> floats_;
};

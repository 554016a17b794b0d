/*
 * Runs the state machine of a controller and writes the sampled pose to child transforms. Evaluate
 * first lets Sync adopt the controller, then takes at most one triggered transition, advances the
 * clock, follows the exit of a finished clip and ends in Apply. Enter is the single way into a
 * state: it binds the clip's tracks to objects and records the pose a fade starts from. The bound
 * objects and recorded poses are parallel to the clip's tracks, so an index must mean the same
 * track in all of them.
 */
#include "platform/anim/animator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/anim/animation_clip.h"
#include "platform/debug.h"
#include "platform/time.h"

namespace {

// Each unknown name is worth one line, not one per fighter per frame.
void LogOnce(const std::string& controllerName, std::string_view kind, std::string_view name) {
  static std::set<std::string> reported;
  // The line breaks keep the parts apart, so "ab" with "c" and "a" with "bc" stay different keys.
  std::string key = controllerName + '\n' + std::string(kind) + '\n' + std::string(name);
  if (!reported.insert(std::move(key)).second) return;
  Debug::Log("Animator \"" + controllerName + "\": unknown " + std::string(kind) + " \"" + std::string(name) + "\"");
}

}  // namespace

void Animator::SetTrigger(std::string_view name) {
  // Checks the public controller, not active_, so a trigger can be set before the first evaluation
  // or right after a swap.
  if (!controller) {
    LogOnce("", "trigger (no controller)", name);
    return;
  }
  if (!controller->FindTransition(name)) {
    LogOnce(controller->name, "trigger", name);
    return;
  }
  triggers_.emplace(name);
}

void Animator::ResetTrigger(std::string_view name) {
  if (auto it = triggers_.find(name); it != triggers_.end()) triggers_.erase(it);
}

bool Animator::IsTriggerSet(std::string_view name) const { return triggers_.find(name) != triggers_.end(); }

void Animator::SetBool(std::string_view name, bool value) { bools_.insert_or_assign(std::string(name), value); }
bool Animator::GetBool(std::string_view name) const {
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}
void Animator::SetFloat(std::string_view name, float value) { floats_.insert_or_assign(std::string(name), value); }
float Animator::GetFloat(std::string_view name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.f : it->second;
}

bool Animator::Play(std::string_view stateName, float normalizedTime) {
  if (!CrossFade(stateName, 0)) return false;
  const AnimatorState* s = State();
  // CrossFade has just reset the time to 0; half of a 2 second clip sets it to 1. A negative or
  // non-finite position starts at 0. The pose itself changes at the next evaluation.
  if (s->clip && std::isfinite(normalizedTime)) stateTime_ = s->clip->length * std::max(0.f, normalizedTime);
  return true;
}

bool Animator::CrossFade(std::string_view stateName, float duration) {
  // Sync comes first so that the name is looked up in a controller assigned since the last
  // evaluation.
  if (!Sync()) return false;
  const int index = active_->StateIndex(stateName);
  if (index < 0) {
    LogOnce(active_->name, "state", stateName);
    return false;
  }
  Enter(index, 0, std::isfinite(duration) ? std::max(0.f, duration) : 0.f);
  return true;
}

const std::string& Animator::currentStateName() const {
  static const std::string none;
  const AnimatorState* s = State();
  return s ? s->name : none;
}

float Animator::normalizedTime() const {
  const AnimatorState* s = State();
  if (!s || !s->clip || !(s->clip->length > 0)) return 0;
  // The state's clock is not wrapped, so a 2 second looping clip reads 2.5 after 5 seconds.
  return stateTime_ / s->clip->length;
}

const AnimatorState* Animator::State() const {
  if (!active_ || state_ < 0 || state_ >= static_cast<int>(active_->states.size())) return nullptr;
  return &active_->states[static_cast<size_t>(state_)];
}

// Follows a swapped controller and enters its default state; false when there is nothing to play.
bool Animator::Sync() {
  if (controller != active_) {
    active_ = controller;
    // Makes the code below enter the new controller's default state; the old index means nothing
    // in the new list.
    state_ = -1;
    fadeDuration_ = 0;
    bound_.clear();
    static std::set<std::string> validated;  // once per controller, not once per fighter
    if (active_ && validated.insert(active_->name).second) active_->Validate();
  }
  if (!active_) return false;
  if (state_ >= 0) return true;
  const int index = active_->DefaultStateIndex();
  if (index < 0) return false;
  Enter(index, 0, 0);
  return true;
}

void Animator::Enter(int index, float time, float fade) {
  state_ = index;
  stateTime_ = time;
  // Needs state_ set above, and must precede the pose arrays, which take their size from bound_.
  Rebind();
  const AnimatorState* s = State();
  fadeDuration_ = fade;
  fadeElapsed_ = 0;
  fromRotation_.assign(bound_.size(), Math::Identity());
  fromPosition_.assign(bound_.size(), Vector3(0));
  // A state without a clip gets no fade: Apply returns early for it and would never end one.
  if (fade <= 0 || !s->clip) {
    fadeDuration_ = 0;
    return;
  }
  // Records the pose as it stands now, so a fade that interrupts another starts from the
  // half-blended pose without a jump.
  for (size_t i = 0; i < bound_.size(); ++i)
    if (GameObject* go = bound_[i].Get()) {
      fromRotation_[i] = go->transform()->localRotation();
      fromPosition_[i] = go->transform()->localPosition();
    }
}

void Animator::Rebind() {
  bound_.clear();
  const AnimatorState* s = State();
  if (!s || !s->clip) return;
  for (const AnimationTrack& track : s->clip->tracks) {
    Transform* t = AnimationClip::Resolve(transform(), track.path);
    if (!t) s->clip->ReportMissing(track.path);
    // A missing child still gets an empty entry, which keeps the indexes in step with the clip's
    // tracks.
    bound_.emplace_back(t ? t->gameObject() : nullptr);
  }
}

void Animator::Apply() {
  const AnimatorState* s = State();
  if (!s || !s->clip) return;
  const AnimationClip& clip = *s->clip;
  const float t = clip.ClipTime(stateTime_);
  // Weight of the new clip: 0.025 s into a 0.1 s fade gives 0.25. Without a fade it is 1 and the
  // recorded pose is not used.
  const float w = fadeDuration_ > 0 ? Math::Clamp01(fadeElapsed_ / fadeDuration_) : 1.f;
  const size_t n = std::min({bound_.size(), clip.tracks.size(), fromRotation_.size(), fromPosition_.size()});
  for (size_t i = 0; i < n; ++i) {
    GameObject* go = bound_[i].Get();
    if (!go) continue;
    Transform* target = go->transform();
    const AnimationTrack& track = clip.tracks[i];
    // Unchanged values are not written: a write marks the transform as moved for physics.
    if (track.HasRotation()) {
      Quaternion q = track.SampleRotation(t);
      if (w < 1) q = Math::Slerp(fromRotation_[i], q, w);
      if (target->localRotation() != q) target->SetLocalRotation(q);
    }
    if (track.HasPosition()) {
      Vector3 p = track.SamplePosition(t, target->localPosition());
      if (w < 1) p = fromPosition_[i] + (p - fromPosition_[i]) * w;
      if (target->localPosition() != p) target->SetLocalPosition(p);
    }
  }
  if (w >= 1) fadeDuration_ = 0;
}

void Animator::Evaluate(float dt) {
  if (!Sync()) return;
  // The order of the transition list decides, not the order in which triggers were set. The one
  // taken is used up; the break leaves later ones pending for the next evaluation.
  for (const AnimatorTransition& tr : active_->transitions) {
    auto it = triggers_.find(tr.trigger);
    if (it == triggers_.end()) continue;
    triggers_.erase(it);
    const int index = active_->StateIndex(tr.state);
    if (index >= 0) {
      Enter(index, 0, std::max(0.f, tr.duration));
      break;
    }
  }
  const float step = (std::isfinite(dt) ? std::max(0.f, dt) : 0.f) * (std::isfinite(speed) ? std::max(0.f, speed) : 0.f);
  const AnimatorState* s = State();
  // The state's own speed scales the clip but not the fade. With dt 0.02, speed 2 and state speed
  // 0.5, the clip moves 0.02 s and the fade 0.04 s.
  stateTime_ += step * std::max(0.f, s->speed);
  if (fadeDuration_ > 0) fadeElapsed_ += step;
  if (s->clip && !s->clip->loop && stateTime_ >= s->clip->length) {
    const int exit = active_->ExitStateIndex(state_);
    // A state that exits to itself is not entered again, so it stays on its clip's end.
    if (exit >= 0 && exit != state_) {
      // Time past the end carries over: a 1 second clip at 1.03 starts the next state, and its
      // fade, at 0.03. It must be computed before Enter resets the clock.
      const float over = stateTime_ - s->clip->length;
      Apply();  // the clip's last pose is where the fade starts
      Enter(exit, 0, active_->exitFade);
      stateTime_ = over;
      if (fadeDuration_ > 0) fadeElapsed_ = over;
    }
  }
  Apply();
}

void Animator::Update() { Evaluate(Time::deltaTime); }

void Animator::OnEnable() {
  if (!restartOnEnable) return;
  // Sync treats -1 as no state yet. Until it runs, currentStateName is empty.
  state_ = -1;  // the default state again, from its start, at the next evaluation
  fadeDuration_ = 0;
  triggers_.clear();
}

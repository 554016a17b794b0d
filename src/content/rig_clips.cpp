// The animated copy's strikes. Every arm segment rests unrotated, so the keys are the local
// rotations themselves. A strike clip swings one arm (or both) through a blow and back within
// 0.9 s, the length of a swing. "right" swings the left arm across to the right and "left" the
// right arm across to the left: the swing makes that arm the heavy one.
#include "content/rig_templates.h"
#include "platform/anim/animation_clip.h"
#include "platform/anim/animator_controller.h"

namespace Content {
namespace {

constexpr const char* kLeftUpper = "body/chest/leftArm";
constexpr const char* kLeftFore = "body/chest/leftArm/leftForeArm";
constexpr const char* kLeftHand = "body/chest/leftArm/leftForeArm/lefthand";
constexpr const char* kRightUpper = "body/chest/rightArm";
constexpr const char* kRightFore = "body/chest/rightArm/rightForeArm";
constexpr const char* kRightHand = "body/chest/rightArm/rightForeArm/righthand";

// Euler keys of one arm; the right arm mirrors the left across the body's middle plane.
struct ArmKey {
  float time;
  Vector3 upper, fore, hand;
};

Vector3 Mirror(const Vector3& e) { return {e.x, -e.y, -e.z}; }

void AddArm(AnimationClip& clip, bool left, const std::vector<ArmKey>& keys) {
  for (const ArmKey& k : keys) {
    clip.AddEulerKey(left ? kLeftUpper : kRightUpper, k.time, left ? k.upper : Mirror(k.upper));
    clip.AddEulerKey(left ? kLeftFore : kRightFore, k.time, left ? k.fore : Mirror(k.fore));
    clip.AddEulerKey(left ? kLeftHand : kRightHand, k.time, left ? k.hand : Mirror(k.hand));
  }
}

std::vector<ArmKey> Rest(float length) { return {{0, {}, {}, {}}, {length, {}, {}, {}}}; }

// A hook: wind up back and out with the elbow bent, whip forward and across, follow through.
std::vector<ArmKey> Hook() {
  return {
      {0.0f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {0.18f, {30, -30, 0}, {-75, 0, 0}, {-20, 0, 0}},
      {0.38f, {-95, 40, 0}, {-10, 0, 0}, {0, 0, 0}},
      {0.58f, {-75, 60, 0}, {-35, 0, 0}, {0, 0, 0}},
      {0.9f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
}

std::shared_ptr<AnimationClip> Strike(const char* name, bool leftArm) {
  auto clip = std::make_shared<AnimationClip>(name, 0.9f, false);
  AddArm(*clip, leftArm, Hook());
  AddArm(*clip, !leftArm, Rest(0.9f));
  return clip;
}

// Both arms swept round in front: raised out to the sides, then whipped inwards.
std::shared_ptr<AnimationClip> Side() {
  auto clip = std::make_shared<AnimationClip>("side", 0.9f, false);
  const std::vector<ArmKey> sweep = {
      {0.0f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {0.2f, {-80, -60, 0}, {-20, 0, 0}, {0, 0, 0}},
      {0.45f, {-85, 45, 0}, {-10, 0, 0}, {0, 0, 0}},
      {0.9f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  AddArm(*clip, true, sweep);
  AddArm(*clip, false, sweep);
  return clip;
}

// A two-handed push forward, as when throwing.
std::shared_ptr<AnimationClip> Send() {
  auto clip = std::make_shared<AnimationClip>("send", 0.9f, false);
  const std::vector<ArmKey> thrust = {
      {0.0f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {0.15f, {25, 0, 0}, {-90, 0, 0}, {-30, 0, 0}},
      {0.35f, {-90, 10, 0}, {0, 0, 0}, {0, 0, 0}},
      {0.6f, {-80, 10, 0}, {-10, 0, 0}, {0, 0, 0}},
      {0.9f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  AddArm(*clip, true, thrust);
  AddArm(*clip, false, thrust);
  return clip;
}

std::shared_ptr<AnimationClip> Idle() {
  auto clip = std::make_shared<AnimationClip>("idle", 1.0f, true);
  AddArm(*clip, true, Rest(1.0f));
  AddArm(*clip, false, Rest(1.0f));
  return clip;
}

}  // namespace

std::shared_ptr<const AnimatorController> StrikeController() {
  static const std::shared_ptr<const AnimatorController> controller = [] {
    auto c = std::make_shared<AnimatorController>();
    c->name = "FighterStrikes";
    c->AddState("idle", Idle());
    c->AddState("right", Strike("right", true)).exitState = "idle";
    c->AddState("left", Strike("left", false)).exitState = "idle";
    c->AddState("side", Side()).exitState = "idle";
    c->AddState("send", Send()).exitState = "idle";
    c->defaultState = "idle";
    for (const char* trigger : {"idle", "right", "left", "side", "send"}) c->AddTrigger(trigger, trigger, 0.05f);
    c->Validate();
    return c;
  }();
  return controller;
}

}  // namespace Content

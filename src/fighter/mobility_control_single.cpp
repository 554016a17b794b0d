/*
 * Walks a rig one step per call and keeps its legs and footsteps in time with that step.
 * ForwardMove shifts or pushes the trunk, hands the same step length to AnimatorMove for the legs,
 * then lets PlaySound decide on a footstep. The IfControlMove event sets ifMove, which gates
 * walking and turning. There is no per-frame update here, so callers such as MyJoystickPack set
 * the pace.
 */
#include "fighter/mobility_control_single.h"

#include <cmath>

#include "core/event_center.h"
#include "core/if_collision.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/hinge_joint.h"
#include "platform/physics/rigidbody.h"
#include "platform/telemetry.h"
#include "platform/time.h"

namespace {
CallBack<bool> MobilityListener(MobilityControlSingle* self) {
  return CallBack<bool>::Of(self, &MobilityControlSingle::OnIfMobility);
}

// hasSensor tells a foot without an IfCollision component from one whose sensor reports no
// contact.
bool FootTouches(const Ref<HingeJoint>& hinge, bool& hasSensor) {
  auto* sensor = hinge->gameObject()->GetComponent<IfCollision>();
  hasSensor = sensor != nullptr;
  return sensor && sensor->ifCollision;
}
}  // namespace

void MobilityControlSingle::Awake() { EventCenter::AddListener(EventTypes::IfControlMove, MobilityListener(this)); }

void MobilityControlSingle::OnDestroy() {
  if (EventCenter::HasEntry(EventTypes::IfControlMove))
    EventCenter::RemoveListener(EventTypes::IfControlMove, MobilityListener(this));
}

void MobilityControlSingle::OnIfMobility(bool b) { ifMove = b; }

void MobilityControlSingle::ForwardMove(IMoveStatus moveStatus) { ForwardMove(moveStatus, Time::deltaTime); }

void MobilityControlSingle::ForwardMove(IMoveStatus moveStatus, float stepTime) {
  Vector3 step(0);
  Vector3 direction(0);
  bool swing = false;
  GameObject* trunk = game.Get();
  if (moveStatus == IMoveStatus::forward) {
    step = Vector3(0, 0, moveSpeed);
    if (trunk) direction = trunk->transform()->forward();
    swing = true;
  } else if (moveStatus == IMoveStatus::retreat) {
    step = Vector3(0, 0, -moveSpeed);
    if (trunk) direction = -trunk->transform()->forward();
    swing = true;
  }
  // With ifMove off the legs get no update either. A stop passes this test with zero vectors and
  // goes on to centre the legs.
  if (!ifMove || !trunk) return;
  const float dt = stepTime;
  if (ifRigidbodyMove) {
    // With moveSpeed 4.6 and a step of 0.02 s the force is 4.6 * 0.02 * 8000 = 736 along the
    // facing.
    if (auto* rb = trunk->GetComponent<Rigidbody>()) rb->AddForce(direction * moveSpeed * dt * 8000.f, ForceMode::Force);
  } else {
    // The speed enters twice on this path: the step vector already holds it.
    trunk->transform()->Translate(step * moveSpeed * dt, Space::Self);
  }
  AnimatorMove(swing, stepTime);
  if (moveStatus != IMoveStatus::stop) PlaySound();
}

void MobilityControlSingle::AnimatorMove(bool ifReset) { AnimatorMove(ifReset, Time::deltaTime); }

void MobilityControlSingle::AnimatorMove(bool ifReset, float stepTime) {
  HingeJoint* left = leftHingeJoint.Get();
  HingeJoint* right = rightHingeJoint.Get();
  if (!left || !right) return;
  // The phase also advances while standing, so a new swing starts wherever the cosine has got to.
  // At 10 rad/s a full cycle takes about 0.63 s.
  timer += stepTime * speedJoint;
  // Change copies and write them back, so the spring force and damper set by RoleGame stay as they
  // are.
  JointSpring l = left->spring;
  JointSpring r = right->spring;
  if (ifReset) {
    const float c = std::cos(timer);
    l.targetPosition = rangeJoint * c;
    r.targetPosition = -rangeJoint * c;
  } else {
    l.targetPosition = 0;
    r.targetPosition = 0;
  }
  left->spring = l;
  right->spring = r;
}

void MobilityControlSingle::PlaySound() {
  if (!audioClip || !ifSound) return;
  if (leftHingeJoint && rightHingeJoint) {
    bool leftSensor = false, rightSensor = false;
    const bool leftTouch = FootTouches(leftHingeJoint, leftSensor);
    const bool rightTouch = FootTouches(rightHingeJoint, rightSensor);
    // A foot without a sensor cannot show that the rig is airborne, so the sound plays in that
    // case.
    if (leftSensor && rightSensor && !leftTouch && !rightTouch) return;  // no footstep in the air
  }
  // Stays closed until OnPlayOneShot flips it 0.3 s later; this spaces the footsteps although
  // ForwardMove calls here on each step.
  ifSound = false;
  if (GameObject* trunk = game.Get())
    if (auto* source = trunk->GetComponent<AudioSource>()) source->PlayOneShot(audioClip);
  Telemetry::Count(gameObject(), "footsteps");
  StartCoroutine(OnPlayOneShot(0.3f));
}

void MobilityControlSingle::LeftRightRotate(bool ifRotate) {
  if (!ifMove || !game) return;
  game->transform()->Rotate(Math::Up(), ifRotate ? -rotateSpeed : rotateSpeed, Space::Self);
}

Routine MobilityControlSingle::OnPlayOneShot(float t) {
  co_await WaitForSeconds{t};
  ifSound = !ifSound;
}

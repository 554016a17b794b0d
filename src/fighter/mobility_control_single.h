#pragma once
#include <cstdint>
#include <memory>

#include "platform/component.h"

class AudioClip;
class HingeJoint;

// Walking: moves the trunk along its facing and swings the spring-hinged legs in opposite phase.
class MobilityControlSingle : public Component {
 public:
  enum class IMoveStatus : std::int32_t { forward = 0, stop = 1, retreat = 2 };

  Ref<GameObject> game;  // the rig's trunk
  float moveSpeed = 4.6f;
  float rotateSpeed = 1.11f;  // degrees per LeftRightRotate call
  Ref<HingeJoint> leftHingeJoint;
  Ref<HingeJoint> rightHingeJoint;
  float speedJoint = 10;  // leg-swing phase rate, rad/s
  float rangeJoint = 30;  // leg-swing amplitude, degrees
  std::shared_ptr<AudioClip> audioClip;
  bool ifMove = true;
  bool ifRigidbodyMove = false;
  bool ifPlayer = false;
  float timer = 0;  // leg-swing phase, radians
  bool ifSound = true;

  void Awake() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }

  void OnIfMobility(bool b);
  // One step of walking, as long as the frame or physics step of the call.
  void ForwardMove(IMoveStatus moveStatus);
  // One step of a given length: a routine that paces its steps by time gives each frame its share.
  void ForwardMove(IMoveStatus moveStatus, float stepTime);
  void AnimatorMove(bool ifReset);
  void AnimatorMove(bool ifReset, float stepTime);
  void PlaySound();
  void LeftRightRotate(bool ifRotate);
  Routine OnPlayOneShot(float t);
};

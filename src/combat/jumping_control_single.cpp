/*
 * Pushes the trunk along one chosen axis, either as a jump or as a recovery push. Both go through
 * JumpingForce and do nothing while ifJumping is false, but only the jump needs a sensor touching
 * the floor.
 */
#include "combat/jumping_control_single.h"

#include "core/if_collision.h"
#include "platform/physics/rigidbody.h"
#include "platform/telemetry.h"

void JumpingControlSingle::Start() { ifJumping = true; }

void JumpingControlSingle::Jumping() {
  if (!ifJumping) return;
  for (const Ref<IfCollision>& sensor : ifCollisions) {
    IfCollision* s = sensor.Get();
    if (!s) continue;
    GameObject* touched = s->GetCollisionObject();
    if (!touched) continue;
    if (touched->CompareTag("Floor") && s->ifCollision) {
      if (JumpingForce(forceJumping)) Telemetry::Count(gameObject(), "jumps");
      return;  // one push per call, even with both feet down
    }
  }
}

void JumpingControlSingle::Jumping(float force) {
  if (!ifJumping) return;
  if (JumpingForce(force)) Telemetry::Count(gameObject(), "recoveryPushes");
}

// True only when a force was applied, so the callers count no push for a missing trunk or
// Rigidbody.
bool JumpingControlSingle::JumpingForce(float force) {
  GameObject* trunk = game.Get();
  if (!trunk) return false;
  auto* rb = trunk->GetComponent<Rigidbody>();
  if (!rb) return false;
  // An ifJumpingXYZ of 2 picks y, 3 picks z, and other values fall back to x.
  Vector3 push(force, 0, 0);
  if (ifJumpingXYZ == 3) push = Vector3(0, 0, force);
  else if (ifJumpingXYZ == 2) push = Vector3(0, force, 0);
  rb->AddForce(push, ForceMode::Force);
  return true;
}

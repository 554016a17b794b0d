/*
 * Records the local poses of the animated hierarchy at start, then enables the animator while the
 * sensor reports an occupant. ifStatus remembers the occupied state, so the pose is restored once
 * on leaving and not in every empty frame.
 */
#include "mechanisms/trigger_start_animation.h"

#include <algorithm>

#include "core/if_trigger.h"
#include "mechanisms/hierarchy.h"
#include "platform/anim/animator.h"

void TriggerStartAnimation::Start() {
  Animator* a = animator.Get();
  if (!a) return;
  for (GameObject* o : Mechanisms::Hierarchy(a->gameObject(), true)) {
    localPositions3.push_back(o->transform()->localPosition());
    localEulerAngles3.push_back(o->transform()->localEulerAngles());
  }
}

void TriggerStartAnimation::Update() {
  IfTrigger* sensor = ifTrigger.Get();
  if (!sensor) return;
  Animator* a = animator.Get();
  if (sensor->ifTrigger) {
    ifStatus = true;
    if (a) a->SetEnabled(true);
  } else if (ifStatus) {
    ifStatus = false;
    if (!a) return;
    // Disabled before the reset, so that the animator does not write over the restored pose.
    a->SetEnabled(false);
    ResetTransform(a->gameObject());
  }
}

void TriggerStartAnimation::ResetTransform(GameObject* before) {
  if (!before) return;
  const std::vector<GameObject*> objects = Mechanisms::Hierarchy(before, true);
  // Poses are matched by index, which is right only while the same objects are active, in the same
  // order, as at start.
  const size_t n = std::min({objects.size(), localPositions3.size(), localEulerAngles3.size()});
  for (size_t i = 0; i < n; ++i) {
    Transform* t = objects[i]->transform();
    t->SetLocalPosition(localPositions3[i]);
    t->SetLocalEulerAngles(localEulerAngles3[i]);
  }
}

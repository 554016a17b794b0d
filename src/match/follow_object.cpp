/*
 * Steps towards the target once per call, after bending the aim by offset, dead band and frozen
 * axes.
 */
#include "match/follow_object.h"

#include <cmath>

void FollowObject::Start() {
  if (followObject) vector3 = transform()->position() - followObject->transform()->position();
}

void FollowObject::Follow() {
  GameObject* target = followObject.Get();
  if (!target) return;
  const Vector3 own = transform()->position();
  const Vector3 followed = target->transform()->position();
  Vector3 aim = followed + (ifFollow ? vector3 : Vector3(0));
  if (minFollowY > 0) {
    float d = std::abs(own.y - followed.y);
    // While catching up, d is forced past the band until the gap is 0.1 or less, so following
    // doesn't stop at its edge.
    if (ifMinFollow) {
      if (d > kCaughtUp) d = minFollowY + 1;
      else ifMinFollow = false;
    }
    if (d < minFollowY) aim.y = own.y;
    else ifMinFollow = true;
  }
  if (ifNOX) aim.x = own.x;
  if (ifNOY) aim.y = own.y;
  if (ifNOZ) aim.z = own.z;
  transform()->SetPosition(Math::MoveTowards(own, aim, followSpeed));
}

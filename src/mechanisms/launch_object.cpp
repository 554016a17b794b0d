#include "mechanisms/launch_object.h"

#include "platform/physics/rigidbody.h"

void LaunchObject::Start() {
  if (ifStartLaunch) ObjectLaunch();
}

void LaunchObject::ObjectLaunch() {
  auto* body = GetComponent<Rigidbody>();
  if (!body) return;
  // The unselected x stays 1, as the props were tuned with it.
  Vector3 v(1, 0, 0);
  if (ifX) v.x = force;
  if (ifY) v.y = force;
  if (ifZ) v.z = force;
  body->AddRelativeForce(v, ForceMode::Force);
}

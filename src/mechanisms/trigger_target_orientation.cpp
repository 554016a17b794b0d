#include "mechanisms/trigger_target_orientation.h"

#include "core/if_trigger.h"
#include "platform/time.h"

void TriggerTargetOrientation::Update() {
  if (!ifOrientation || !triggerObject || !oriObject || !game) return;
  LookTarget(oriObject.Get(), game.Get());
}

void TriggerTargetOrientation::LookTarget(GameObject* orObject, GameObject* target) {
  if (!orObject || !target) return;
  Transform* t = orObject->transform();
  const Vector3 f = t->forward();
  const Vector3 d = target->transform()->position() - t->position();
  // Vertical part of f x d: positive when the target lies to the right.
  const float s = f.z * d.x - f.x * d.z;
  if (s == 0) return;
  const float step = rotationSpeed * Time::deltaTime;
  t->Rotate(Math::Up(), s > 0 ? step : -step, Space::Self);
}

#pragma once
#include <cstdint>

#include "platform/component.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

class SplitScheduler;

// The swipe cut: press, drag across the screen, release. If the pointer passed over an eligible
// object while held, every sample ray along the swipe that hits something hands the object hit
// one plane containing the swipe direction and the ray. Eligible: a Rigidbody of at least
// minMass, a Splittable, a MouseSplit and a UV mapping on the object itself.
class MouseSplit : public Component {
 public:
  Ref<SplitScheduler> scheduler;  // unset: the objects hit are asked directly
  std::int32_t raycastCount = 5;
  bool started = false;
  Vector3 start{0};  // screen point of the press
  Vector3 end{0};    // screen point of the release
  Ray ray;           // the last hover ray
  RaycastHit hit;    // the last hover hit (its object pointers are not kept past the frame)
  Ref<GameObject> obj;  // the object last hit by the hover ray
  float minMass = 1;

  void Update() override;

  // The object may start a swipe.
  bool Eligible(GameObject* go) const;

 private:
  void Cut(Camera& camera);
};

#pragma once
#include <vector>

#include "platform/component.h"

class Collider;

// The solid props a camera must neither enter nor look through: visible colliders that are no
// fighter's part (loose crates and thrown things are left out, a swinging ball is not). Tested
// against each shape's box, sphere or bounds, never through the physics world: a query there
// brings the bodies up to date mid-tick and changes the fight.
class CameraObstacles {
 public:
  // Collects the active scene's props again (as they are cut, dropped or destroyed).
  void Refresh();
  // The share of the way from `from` to `to` where the segment enters the first prop, or a
  // negative value when it is clear. Props that hold `from` itself are passed over.
  float FirstHit(const Vector3& from, const Vector3& to) const;
  // True when a prop holds the point (a lens there would show its inside).
  bool Inside(const Vector3& p) const;
  size_t size() const { return props_.size(); }

  // One collider against the segment, as FirstHit judges it (for tests and the view figures).
  static float Hit(const Collider& c, const Vector3& from, const Vector3& to);
  static bool IsObstacle(const Collider& c);

 private:
  std::vector<Ref<Collider>> props_;
};

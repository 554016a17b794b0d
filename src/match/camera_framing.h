#pragma once
#include <vector>

#include "match/camera_obstacles.h"
#include "platform/component.h"

class Camera;

// On the camera rig, beside CameraFollowPlayer: places the rig's camera each tick, after the
// fight's logic, so that the view shows what matters, at the rig's fixed viewing angle. While
// the followed fighter is in: it and its nearest opponent within reach; once it is out: every
// fighter still in; with several humans: every living human. It pulls back as far as they need
// (within limits, the followed fighter first), keeps them inside the safe area and clear of the
// view's edges, and where a solid prop would come between the followed fighter and the lens (or
// hold the lens) it swings the lens up over it, or else pulls in, easing back once it is clear.
class CameraFraming : public Component {
 public:
  Vector3 offset{0, 4.2f, -6.2f};  // the camera from the followed trunk at the nearest
  float lookHeight = 0.6f;          // the view's centre above that trunk
  float subjectRadius = 1.0f;       // around a trunk, head to feet
  float threatRange = 6;            // the nearest opponent this close is kept in view
  float maxZoom = 1.6f;             // farthest, times the offset, while the followed fighter is in
  float wideMaxZoom = 2.6f;         // ... when framing every fighter (or every human)
  float sideMargin = 0.08f;         // shares of the view kept clear, inside the safe area
  float topMargin = 0.14f;
  float bottomMargin = 0.16f;
  float followTime = 0.12f;         // seconds to close most of the way to a new framing
  float zoomOutTime = 0.3f;
  float zoomInTime = 0.9f;
  float clearance = 0.45f;          // the lens's distance from a prop in its way
  float releaseSpeed = 3;           // metres a second the lens backs out again after a pull-in

  void LateUpdate() override;

  // The fighter roots framed this tick, the most important first (for tests and the tags).
  const std::vector<GameObject*>& Framed() const { return framed_; }

 private:
  Camera* Lens();
  void PickSubjects();
  float DistanceFor(const std::vector<Vector3>& centres, const Vector3& look, float tanX, float tanY) const;

  Ref<Camera> lens_;
  CameraObstacles props_;
  int propsAge_ = 0;
  std::vector<GameObject*> framed_;
  GameObject* focus_ = nullptr;  // the followed fighter's root while it is in
  bool placed_ = false;
  Vector3 look_{0};
  float distance_ = 0;
  float raise_ = 0;    // degrees the lens is swung up over a prop behind the fighter
  float pulled_ = -1;  // the lens's distance after a pull-in, -1 when free
  // The usable part of the view in normalised coordinates: its centre and half sizes.
  float cx_ = 0, cy_ = 0, hx_ = 1, hy_ = 1;
};

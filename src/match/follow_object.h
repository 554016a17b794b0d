#pragma once
#include "platform/component.h"

// Trails another object at a bounded speed, with an optional start offset, frozen axes and a
// vertical dead band. The level's crown uses it.
class FollowObject : public Component {
 public:
  struct RangeY {
    float minY = 0;
    float maxY = 0;
  };

  Ref<GameObject> followObject;
  float followSpeed = 0.05f;  // largest move per physics step
  bool ifFollow = true;       // keep the start offset
  RangeY range;               // not consulted
  float minFollowY = 0;       // vertical dead band; 0 or less switches it off
  bool ifNOX = false;
  bool ifNOY = false;
  bool ifNOZ = false;
  Vector3 vector3{0};         // the start offset: own position minus the followed one
  bool ifMinFollow = false;   // catching up vertically

  static constexpr float kCaughtUp = 0.1f;

  void Start() override;
  void FixedUpdate() override { Follow(); }
  void Follow();
};

#pragma once
#include "platform/component.h"

class PhysicsWorld;
class Rigidbody;
class btCollisionShape;

// Axis-aligned box in world space.
struct Bounds {
  Vector3 center{0};
  Vector3 size{0};
  Vector3 min() const { return center - size * 0.5f; }
  Vector3 max() const { return center + size * 0.5f; }
  Vector3 extents() const { return size * 0.5f; }
  bool Contains(const Vector3& p) const;
};

// Base of the collision shapes. A collider belongs to the nearest enabled Rigidbody on its
// object or above it (compound body); without one it is static. The object's layer, isTrigger,
// the shape fields and the lossy scale are read at every physics step.
class Collider : public Component {
 public:
  ~Collider() override;

  // No contact response; enter / stay / exit callbacks instead. May be switched at run time.
  bool isTrigger = false;

  Rigidbody* attachedRigidbody() const;
  PhysicsWorld* world() const;

  // The point of this collider closest to position (world space); position itself inside.
  virtual Vector3 ClosestPoint(const Vector3& position) const = 0;
  Bounds bounds() const;

  bool WantsUpdate() const override { return false; }
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // Engine-internal. Shape in the collider's frame (object pose plus ShapeOffset), scale applied.
  // Returns null for a shape that cannot be built (the reason is logged).
  virtual btCollisionShape* CreateShape(const Vector3& lossyScale, bool forDynamicBody) const = 0;
  // Engine-internal. Brings a shape made by CreateShape with the same scale and use up to date
  // in place when the change allows it (a re-fed mesh with the same triangles, as a deforming
  // prop does every step); false to have it made anew.
  virtual bool UpdateShape(btCollisionShape*, const Vector3& /*lossyScale*/, bool /*forDynamicBody*/) const {
    return false;
  }
  // Origin of the shape as a point in object space (the object's scale applies to it) and the
  // shape's rotation relative to the object.
  virtual Vector3 ShapeCenter() const { return Vector3(0); }
  virtual Quaternion ShapeRotation() const { return Quaternion(1, 0, 0, 0); }
  // Changes whenever a field that shapes the collider changes.
  virtual unsigned long long GeometryKey() const = 0;
  // Volume at unit scale, for sharing a body's mass among its colliders.
  virtual float Volume(const Vector3& lossyScale) const = 0;
  int colliderId() const { return id_; }

  struct State;
  State* state() const { return state_; }

 protected:
  Collider();
  // World pose of the collider's frame (object rotation, centre offset applied).
  void WorldFrame(Vector3& position, Quaternion& rotation) const;

 private:
  friend class PhysicsWorld;
  int id_;
  State* state_ = nullptr;
};

/*
 * Ties a collider to its physics world and answers questions about its pose, owner and bounds.
 * Enabling adds it to the world and disabling removes it; destruction does the removal again for a
 * collider that still has state. The state also holds the built shape, which the bounds reuse
 * while it is current.
 */
#include "platform/physics/collider.h"

#include <algorithm>

#include "physics_internal.h"
#include "platform/physics/physics_world.h"

using namespace PhysicsDetail;

namespace {
int g_nextColliderId = 1;
}

bool Bounds::Contains(const Vector3& p) const {
  const Vector3 lo = min(), hi = max();
  return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
}

// Ids run from 1 to 0x3fffffff and then restart at 1; 0 is never handed out.
Collider::Collider() : id_(g_nextColliderId++) {
  if (g_nextColliderId > 0x3fffffff) g_nextColliderId = 1;  // pair keys take 31 bits per id
}

Collider::~Collider() {
  if (!state_) return;
  // The world lets go of the collider while its state still exists; deleting the state comes last.
  if (PhysicsWorld* w = state_->world) {
    w->RemoveCollider(this);
    w->ForgetCollider(this);
  }
  delete state_;
  state_ = nullptr;
}

void Collider::Awake() {}

void Collider::OnEnable() {
  if (PhysicsWorld* w = WorldOf(this)) w->AddCollider(this);
}

void Collider::OnDisable() {
  if (state_ && state_->world) state_->world->RemoveCollider(this);
}

PhysicsWorld* Collider::world() const { return state_ && state_->world ? state_->world : WorldOf(this); }

// The search starts at the collider's own object and passes over disabled bodies, so a parent's
// body can take over.
Rigidbody* Collider::attachedRigidbody() const {
  for (const Transform* t = transform(); t; t = t->parent())
    if (auto* rb = t->gameObject()->GetComponent<Rigidbody>())
      if (rb->isActiveAndEnabled()) return rb;
  return nullptr;
}

void Collider::WorldFrame(Vector3& position, Quaternion& rotation) const {
  position = transform()->TransformPoint(ShapeCenter());
  rotation = transform()->rotation() * ShapeRotation();
}

Bounds Collider::bounds() const {
  std::unique_ptr<btCollisionShape> temp;
  const btCollisionShape* shape = state_ ? state_->shape.get() : nullptr;
  // The built shape counts only if fields and scale still match; otherwise a temporary one is
  // measured, so edits show before the next step.
  if (!shape || !state_->hasBuilt || state_->builtKey != GeometryKey() ||
      state_->builtScale != transform()->lossyScale()) {
    temp.reset(CreateShape(transform()->lossyScale(), false));
    shape = temp.get();
  }
  if (!shape) return Bounds{transform()->position(), Vector3(0)};
  btVector3 lo, hi;
  shape->getAabb(ColliderWorldFrame(this), lo, hi);
  // Bullet pads boxes with their margin; the bounds are the shape itself.
  return Bounds{FromBt((lo + hi) * 0.5f), FromBt(hi - lo)};
}

/*
 * Passes component calls on to a Bullet body that is made on first need. Reads never make one:
 * they fall back to zero, a default or the transform. Forces, velocities and moves go through
 * bulletBody(), which creates the state, brings it up to date and returns null without a world.
 * Bullet places a body by its centre of mass, so comLocal, the centre's frame relative to the
 * object, converts between the two poses.
 */
#include "platform/physics/rigidbody.h"

#include "physics_internal.h"
#include "platform/physics/physics_world.h"

using namespace PhysicsDetail;

namespace {
// The Bullet body if it exists, without making one.
btRigidBody* Existing(const Rigidbody* rb) { return rb->state() ? rb->state()->body.get() : nullptr; }
}  // namespace

Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
  if (!state_) return;
  // RemoveRigidbody takes the state over and nulls state_. If the world went first, the world
  // pointer is null and the delete below frees the state.
  if (state_->world) state_->world->RemoveRigidbody(this, true);
  delete state_;  // null when the world kept it
  state_ = nullptr;
}

void Rigidbody::Awake() {}

void Rigidbody::OnEnable() {
  if (PhysicsWorld* w = WorldOf(this)) w->AddRigidbody(this);
}

// The state stays, so a centre of mass set by the user survives until the next enable.
void Rigidbody::OnDisable() {
  if (state_ && state_->world) state_->world->RemoveRigidbody(this, false);
}

void Rigidbody::OnDestroy() {
  if (state_ && state_->world) state_->world->RemoveRigidbody(this, true);
}

btRigidBody* Rigidbody::bulletBody() {
  PhysicsWorld* w = state_ && state_->world ? state_->world : WorldOf(this);
  if (!w) return nullptr;
  w->EnsureBody(this);
  // Marks the body as handed out, so a destroy keeps it allocated in the world's graveyard instead
  // of freeing it under a joint.
  state_->exposed = true;
  return state_->body.get();
}

PhysicsWorld* Rigidbody::world() const { return state_ && state_->world ? state_->world : WorldOf(this); }

Vector3 Rigidbody::velocity() const {
  const btRigidBody* b = Existing(this);
  return b ? FromBt(b->getLinearVelocity()) : Vector3(0);
}

void Rigidbody::SetVelocity(const Vector3& v) {
  if (isKinematic) return;
  if (btRigidBody* b = bulletBody()) b->setLinearVelocity(ToBt(v));
}

Vector3 Rigidbody::angularVelocity() const {
  const btRigidBody* b = Existing(this);
  return b ? FromBt(b->getAngularVelocity()) : Vector3(0);
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
  if (isKinematic) return;
  if (btRigidBody* b = bulletBody()) b->setAngularVelocity(ToBt(w));
}

Vector3 Rigidbody::centerOfMass() const {
  if (!state_) return Vector3(0);
  return FromBt(state_->comLocal.getOrigin());
}

void Rigidbody::SetCenterOfMass(const Vector3& local) {
  // Called only to create state_, which has to hold the value; without a state the call ends here.
  bulletBody();
  if (!state_) return;
  state_->hasUserCom = true;
  state_->userCom = local;
  state_->shapeDirty = true;
  if (state_->world) state_->world->EnsureBody(this);
}

void Rigidbody::ResetCenterOfMass() {
  if (!state_ || !state_->hasUserCom) return;
  state_->hasUserCom = false;
  state_->shapeDirty = true;
  if (state_->world) state_->world->EnsureBody(this);
}

Vector3 Rigidbody::worldCenterOfMass() const {
  if (!state_) return transform()->position();
  return FromBt((TransformFrame(transform()) * state_->comLocal).getOrigin());
}

Vector3 Rigidbody::inertiaTensor() const {
  if (!state_) return Vector3(mass / 6);
  return FromBt(state_->unitInertia) * mass;
}

Vector3 Rigidbody::GetPointVelocity(const Vector3& worldPoint) const {
  const btRigidBody* b = Existing(this);
  if (!b) return Vector3(0);
  // Linear velocity plus spin times the offset from the centre of mass: 2 rad/s about y, 3 m out
  // along x, adds 6 m/s along -z.
  return FromBt(b->getVelocityInLocalPoint(ToBt(worldPoint) - b->getCenterOfMassPosition()));
}

Vector3 Rigidbody::position() const {
  if (!state_ || !state_->registered) return transform()->position();
  // Body pose = object pose * comLocal, so the inverse takes the centre back out. Unrotated, with
  // the centre 1 m up and the body at y = 5, the object is at y = 4.
  return FromBt((state_->body->getWorldTransform() * state_->comLocal.inverse()).getOrigin());
}

Quaternion Rigidbody::rotation() const {
  if (!state_ || !state_->registered) return transform()->rotation();
  return FromBt((state_->body->getWorldTransform() * state_->comLocal.inverse()).getRotation());
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
  if (isKinematic) return;
  btRigidBody* b = bulletBody();
  if (!b) return;
  const btVector3 f = ToBt(force);
  const float m = std::max(mass, 1e-7f);
  switch (mode) {
    case ForceMode::Force: b->applyCentralForce(f); break;
    // Multiplying by mass cancels Bullet's division: mass 2 and acceleration 3 give force 6, hence
    // 3 again.
    case ForceMode::Acceleration: b->applyCentralForce(f * m); break;
    case ForceMode::Impulse: b->applyCentralImpulse(f); break;
    case ForceMode::VelocityChange: b->setLinearVelocity(b->getLinearVelocity() + f); break;
  }
}

void Rigidbody::AddRelativeForce(const Vector3& force, ForceMode mode) { AddForce(rotation() * force, mode); }

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
  if (isKinematic) return;
  btRigidBody* b = bulletBody();
  if (!b) return;
  const btVector3 t = ToBt(torque);
  // World inertia times an angular acceleration: the mass-independent modes.
  auto inertiaTimes = [b](const btVector3& a) {
    const btMatrix3x3& r = b->getWorldTransform().getBasis();
    const btVector3 inv = b->getInvInertiaDiagLocal();
    btVector3 local = r.transpose() * a;
    // In body axes the inertia is diagonal, so each axis is handled alone. With inverse 4, an
    // acceleration of 2 needs torque 0.5. An inverse of 0 means the axis can't turn; it gets no
    // torque rather than a division by zero.
    for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
    return r * local;
  };
  switch (mode) {
    case ForceMode::Force: b->applyTorque(t); break;
    case ForceMode::Acceleration: b->applyTorque(inertiaTimes(t)); break;
    case ForceMode::Impulse: b->applyTorqueImpulse(t); break;
    case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + t); break;
  }
}

void Rigidbody::AddRelativeTorque(const Vector3& torque, ForceMode mode) { AddTorque(rotation() * torque, mode); }

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
  if (isKinematic) return;
  btRigidBody* b = bulletBody();
  if (!b) return;
  const btVector3 rel = ToBt(position) - b->getCenterOfMassPosition();
  const btVector3 f = ToBt(force);
  const float m = std::max(mass, 1e-7f);
  switch (mode) {
    case ForceMode::Force: b->applyForce(f, rel); break;
    case ForceMode::Acceleration: b->applyForce(f * m, rel); break;
    case ForceMode::Impulse: b->applyImpulse(f, rel); break;
    // An off-centre push also adds spin, so unlike in AddForce this isn't a pure change of linear
    // velocity.
    case ForceMode::VelocityChange: b->applyImpulse(f * m, rel); break;
  }
}

// Only stores the target for the next step; a second call before then replaces it. Position and
// rotation have separate flags, so either can be set alone.
void Rigidbody::MovePosition(const Vector3& p) {
  if (!bulletBody()) return;
  state_->hasMovePosition = true;
  state_->movePosition = p;
}

void Rigidbody::MoveRotation(const Quaternion& q) {
  if (!bulletBody()) return;
  state_->hasMoveRotation = true;
  state_->moveRotation = q;
}

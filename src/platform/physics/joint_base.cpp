#include "platform/physics/joint_base.h"

#include <algorithm>
#include <cmath>

#include "platform/debug.h"
#include "platform/game_object.h"
#include "joint_constraint.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace {
btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Joint frame from its X axis and a secondary (Y) axis: X, Y made perpendicular, Z = X x Y.
Quaternion JointFrame(Vector3 x, Vector3 y) {
  if (!Finite(x) || glm::dot(x, x) < 1e-12f) x = Vector3(1, 0, 0);
  x = glm::normalize(x);
  if (!Finite(y)) y = Vector3(0, 1, 0);
  y -= x * glm::dot(x, y);
  if (glm::dot(y, y) < 1e-10f) {
    // Secondary axis along the main one: any perpendicular will do.
    y = std::abs(x.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(0, 0, 1);
    y -= x * glm::dot(x, y);
  }
  y = glm::normalize(y);
  const Vector3 z = glm::cross(x, y);
  return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

// The constraint is built on the bodies as Bullet holds them in this step, which is not where
// their transforms say while a move is pending (MovePosition, a kinematic body's next pose).
// A frame taken from a body's transform is carried along to that body's pose, or the joint
// would keep the pending move as an offset for good.
btTransform OnBody(const Rigidbody* rb, const btTransform& fromTransform) {
  if (!rb) return fromTransform;
  const Transform* t = rb->transform();
  const btTransform was(ToBt(t->rotation()), ToBt(t->position()));
  const btTransform now(ToBt(rb->rotation()), ToBt(rb->position()));
  return now * was.inverse() * fromTransform;
}

enum WarnBits : unsigned char { kNoBody = 1, kSelf = 2, kInactiveConnected = 4, kOtherWorld = 8, kBadFrame = 16 };
}  // namespace

JointBase::JointBase() = default;

JointBase::~JointBase() {
  // Normally gone through OnDisable; a component torn down without callbacks still cleans up.
  Disconnect();
  if (world_) world_->RemoveStepListener(this);
}

Rigidbody* JointBase::body() const {
  if (Rigidbody* rb = ownBody_.Get()) return rb;
  return gameObject() ? gameObject()->GetComponent<Rigidbody>() : nullptr;
}

bool JointBase::isConnected() const { return constraint_ != nullptr; }

void JointBase::WarnOnce(unsigned char bit, const std::string& message) {
  if (warned_ & bit) return;
  warned_ |= bit;
  Debug::Log(message);
}

void JointBase::OnEnable() {
  Scene* scene = gameObject()->scene();
  if (!scene) return;
  world_ = scene->physics();
  world_->AddStepListener(this);
}

void JointBase::OnDisable() {
  Disconnect();
  if (world_) world_->RemoveStepListener(this);
  world_ = nullptr;
}

void JointBase::OnDestroy() { OnDisable(); }

void JointBase::OnBodyRemoved(Rigidbody* rb) {
  if (!constraint_) return;
  if (rb == ownBody_.Get() || rb == connectedNow_) Disconnect();
}

bool JointBase::FrameChanged() const {
  if (anchor != builtAnchor_ || axis != builtAxis_ || FrameSecondaryAxis() != builtSecondary_) return true;
  if (FrameInWorldSpace() != builtWorldSpace_ || enableCollision != builtCollision_) return true;
  if (autoConfigureConnectedAnchor != builtAuto_) return true;
  return !autoConfigureConnectedAnchor && connectedAnchor != builtConnectedAnchor_;
}

void JointBase::RememberFrame() {
  builtAnchor_ = anchor;
  builtAxis_ = axis;
  builtSecondary_ = FrameSecondaryAxis();
  builtWorldSpace_ = FrameInWorldSpace();
  builtCollision_ = enableCollision;
  builtAuto_ = autoConfigureConnectedAnchor;
  builtConnectedAnchor_ = connectedAnchor;
}

void JointBase::PrePhysicsStep() {
  Rigidbody* own = ownBody_.Get();
  if (!own) {
    own = gameObject()->GetComponent<Rigidbody>();
    ownBody_.Reset(own);
    if (!own) {
      Disconnect();
      WarnOnce(kNoBody, "Joint on '" + gameObject()->name + "' needs a Rigidbody on its object; it does nothing");
      return;
    }
  }
  Rigidbody* other = connectedBody.Get();

  // A Rigidbody keeps its btRigidBody for life: while connected to the same bodies the ones the
  // constraint holds are still theirs, and asking again would only cost a sync check.
  const bool same = constraint_ && own == builtOwn_ && other == connectedNow_;
  btRigidBody* a = same ? btA_ : own->bulletBody();
  btRigidBody* b = same ? btB_ : (other ? other->bulletBody() : nullptr);
  // Rebuild when the other party or the frame changed; otherwise only refresh the settings.
  if (constraint_ && (other != connectedNow_ || a != btA_ || b != btB_ || FrameChanged())) Disconnect();

  // A body that is disabled or on an inactive object is out of the world.
  if (!a || !a->isInWorld()) {
    Disconnect();
    return;
  }
  if (other) {
    if (other == own) {
      WarnOnce(kSelf, "Joint on '" + gameObject()->name + "' is connected to its own body; ignored");
      Disconnect();
      return;
    }
    if (other->world() != world_ && other->world() != nullptr) {
      WarnOnce(kOtherWorld, "Joint on '" + gameObject()->name + "': connected body is in another scene");
      Disconnect();
      return;
    }
    if (!b || !b->isInWorld()) {
      WarnOnce(kInactiveConnected,
               "Joint on '" + gameObject()->name + "': connected body is inactive; joint suspended");
      Disconnect();
      return;
    }
  }

  if (!constraint_) Connect(a, b, other);
  if (!constraint_) return;

  JointSolveSettings& s = constraint_->settings;
  FillSettings(s);
  s.step = Time::fixedDeltaTime;
  s.maxAngularSpeed = own->maxAngularVelocity > 0 ? own->maxAngularVelocity : 0;
  // Per-body solver settings, counted as the world counts them: a joint gets the larger of its
  // two bodies' iterations while the world runs as many as its most demanding body.
  auto count = [](const Rigidbody* rb) {
    return std::max(1, rb->solverIterations) + std::max(0, rb->solverVelocityIterations);
  };
  int iterations = count(own);
  if (other && !other->isKinematic) iterations = std::max(iterations, count(other));
  constraint_->setOverrideNumSolverIterations(iterations);
}

void JointBase::Connect(btRigidBody* a, btRigidBody* b, Rigidbody* connected) {
  btDiscreteDynamicsWorld* dyn = world_ ? world_->bullet() : nullptr;
  if (!dyn) return;
  const Transform* t = transform();
  const Vector3 pA = t->TransformPoint(anchor);
  const Quaternion frame = JointFrame(axis, FrameSecondaryAxis());
  const Quaternion frameWorld = FrameInWorldSpace() ? frame : t->rotation() * frame;

  Vector3 pB;
  if (connected) {
    const Transform* tb = connected->transform();
    if (autoConfigureConnectedAnchor) connectedAnchor = tb->InverseTransformPoint(pA);
    pB = tb->TransformPoint(connectedAnchor);
  } else {
    if (autoConfigureConnectedAnchor) connectedAnchor = pA;
    pB = connectedAnchor;
  }
  if (!Finite(pA) || !Finite(pB) || !Finite(Vector3(frameWorld.x, frameWorld.y, frameWorld.z)) ||
      !std::isfinite(frameWorld.w)) {
    WarnOnce(kBadFrame, "Joint on '" + gameObject()->name + "': anchor or pose is not a number; joint suspended");
    return;
  }

  JointSolveSettings s;
  const btQuaternion rot = ToBt(frameWorld);
  Rigidbody* own = ownBody_.Get();
  s.frameA = a->getCenterOfMassTransform().inverse() * OnBody(own, btTransform(rot, ToBt(pA)));
  s.frameB = b ? b->getCenterOfMassTransform().inverse() * OnBody(connected, btTransform(rot, ToBt(pB)))
               : btTransform(rot, ToBt(pB));
  FillSettings(s);
  s.step = Time::fixedDeltaTime;

  btRigidBody& rbB = b ? *b : btTypedConstraint::getFixedBody();
  constraint_ = std::make_unique<JointConstraint>(*a, rbB, s);
  constraint_->setUserConstraintPtr(this);
  if (std::isfinite(breakForce) || std::isfinite(breakTorque)) {
    feedback_ = std::make_unique<btJointFeedback>();
    constraint_->setJointFeedback(feedback_.get());
    constraint_->enableFeedback(true);
  }
  constraint_->AddToWorld(*dyn, !enableCollision);
  btA_ = a;
  btB_ = b;
  builtOwn_ = ownBody_.Get();
  connectedNow_ = connected;
  toWorld_ = connected == nullptr;
  warned_ &= static_cast<unsigned char>(~(kInactiveConnected | kSelf | kOtherWorld | kBadFrame));
  RememberFrame();
}

void JointBase::Disconnect() {
  if (!constraint_) return;
  if (world_ && world_->bullet()) constraint_->RemoveFromWorld(*world_->bullet());
  constraint_.reset();
  feedback_.reset();
  btA_ = btB_ = nullptr;
  builtOwn_ = nullptr;
  connectedNow_ = nullptr;
  toWorld_ = false;
  lastForce_ = lastTorque_ = Vector3(0);
}

void JointBase::PostPhysicsStep() {
  if (!constraint_ || !feedback_) return;
  const btJointFeedback& fb = *feedback_;
  const btVector3 relA = btA_->getCenterOfMassTransform() * constraint_->settings.frameA.getOrigin() -
                         btA_->getCenterOfMassPosition();
  lastForce_ = FromBt(fb.m_appliedForceBodyA);
  lastTorque_ = FromBt(fb.m_appliedTorqueBodyA - relA.cross(fb.m_appliedForceBodyA));
  const float force = glm::length(lastForce_), torque = glm::length(lastTorque_);
  if (force > breakForce || torque > breakTorque) Break(force, torque);
}

void JointBase::Break(float force, float torque) {
  Debug::Log("Joint on '" + gameObject()->name + "' broke (force " + std::to_string(force) + ", torque " +
             std::to_string(torque) + ")");
  Disconnect();
  Destroy(this);
}

bool JointBase::RelativeJointRotation(Quaternion& q) const {
  if (!constraint_) return false;
  q = FromBt(constraint_->RelativeRotation());
  return true;
}

Vector3 JointBase::RelativeAngularVelocity() const {
  if (!constraint_) return Vector3(0);
  return FromBt(btA_->getAngularVelocity() - constraint_->getRigidBodyB().getAngularVelocity());
}

Vector3 JointBase::WorldTwistAxis() const {
  if (!constraint_) return Vector3(0);
  const btTransform t = btA_->getCenterOfMassTransform() * constraint_->settings.frameA;
  return FromBt(t.getBasis().getColumn(0));
}

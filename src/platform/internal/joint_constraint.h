#pragma once
#ifndef RAGBRAWL_PLATFORM_INTERNAL
#error "a platform-internal header: only the platform library, its tests and the benchmarks reach it"
#endif
// The solver side of our joints: one Bullet constraint that builds its rows each step from a
// small settings block. Included by the joint sources and the physics benchmark only.
#include <btBulletDynamicsCommon.h>

enum class JointAxisMotion : unsigned char { Locked, Limited, Free };

// A drive on one rotation axis: an implicit spring-damper (soft row), its torque capped.
struct JointRowDrive {
  btScalar spring = 0;
  btScalar damper = 0;
  btScalar maxForce = 0;
  bool Active() const { return (spring > 0 || damper > 0) && maxForce > 0; }
};

// Everything the constraint needs, in radians and in each body's centre-of-mass space.
// The joint frame's X is the twist axis; Y and Z are the swing axes.
struct JointSolveSettings {
  btTransform frameA = btTransform::getIdentity();
  btTransform frameB = btTransform::getIdentity();
  JointAxisMotion linear[3] = {JointAxisMotion::Locked, JointAxisMotion::Locked, JointAxisMotion::Locked};
  JointAxisMotion angular[3] = {JointAxisMotion::Free, JointAxisMotion::Free, JointAxisMotion::Free};
  btScalar linearLimit = 0;
  btScalar lowTwist = 0, highTwist = 0;  // twist of A's frame relative to B's, about X
  btScalar swingLimitY = 0, swingLimitZ = 0;
  JointRowDrive drive[3];
  // Wanted rotation of A's joint frame relative to B's joint frame.
  btQuaternion target = btQuaternion::getIdentity();
  // Angular speed limit of body A (rad/s, 0 = none): the drives ask for no more, and the solve
  // itself keeps A below it, so the joint's other rows see the speed the body will really have.
  btScalar maxAngularSpeed = 0;
  btScalar step = btScalar(0.02);  // the fixed step, for the limits' look-ahead
};

// The solve alone leaves a joint apart after a fast turn (its rows are linear in the velocities,
// a turn of a radian in one step is not), when Bullet's iterations run out on a chain of stiff
// drives, or when the world clamps a body's spin afterwards. So after the poses are integrated
// the joint also moves one body back to within a centimetre and a degree of what its held
// axes and limits allow (projection): such errors never build up. AddToWorld / RemoveFromWorld
// take care of both parts.
class JointConstraint : public btTypedConstraint {
 public:
  JointConstraint(btRigidBody& a, btRigidBody& b, const JointSolveSettings& s);
  ~JointConstraint() override;

  JointSolveSettings settings;

  void AddToWorld(btDynamicsWorld& world, bool disableCollisionsBetweenLinkedBodies);
  void RemoveFromWorld(btDynamicsWorld& world);
  // Moves body A (or B when A does not move) back towards the joint's held axes and limits,
  // keeping velocities. Run after the poses of a step are integrated.
  void ProjectPoses();

  void getInfo1(btConstraintInfo1* info) override;
  void getInfo2(btConstraintInfo2* info) override;
  void setParam(int, btScalar, int) override {}
  btScalar getParam(int, int) const override { return 0; }

  // Pose of A's joint frame relative to B's, from the bodies' current transforms.
  btQuaternion RelativeRotation() const;
  // Twist angle about X (radians, -pi..pi) of a relative rotation.
  static btScalar TwistAngle(const btQuaternion& q);
  // Twist angle and swing rotation vector (y, z components in B's frame).
  static void TwistSwing(const btQuaternion& q, btScalar& twist, btScalar& swingY, btScalar& swingZ);
  // The swing of that split, and the (x, w) pair the twist angle is 2 atan2(x, w) of; false when
  // swung half a turn, where the twist is taken as none. The angle is left to callers that use it.
  static bool SwingOf(const btQuaternion& q, btScalar& twistX, btScalar& twistW, btScalar& swingY,
                      btScalar& swingZ);
  // Rotation vector (axis times angle, shortest way) of a rotation.
  static btVector3 RotationVector(const btQuaternion& q);
  // The nearest relative rotation (in twist and swing) that the angular motions and limits of s
  // allow; true when q was outside.
  static bool ClampToLimits(const JointSolveSettings& s, btQuaternion& q);

 private:
  enum class RowKind : unsigned char { Linear, Angular, SpeedLimit };
  struct Row {
    RowKind kind;
    btVector3 axis;         // world direction
    btScalar position;      // constraint error to remove (target minus current), or drive error
    btScalar lower, upper;  // impulse bounds in force units (scaled by the step in getInfo2)
    signed char drive;      // drive index, or -1 for a hard row
    bool speculative;       // an inactive limit: may approach but not cross within the step
  };
  void AddRow(RowKind kind, const btVector3& axis, btScalar position, btScalar lower, btScalar upper,
              int drive = -1, bool speculative = false);
  void AddLimitRows(RowKind kind, const btVector3& axis, btScalar value, btScalar lo, btScalar hi,
                    btScalar relVel, btScalar dt);

  struct Projection : btActionInterface {
    JointConstraint* joint = nullptr;
    void updateAction(btCollisionWorld*, btScalar) override { joint->ProjectPoses(); }
    void debugDraw(btIDebugDraw*) override {}
  };
  bool BodiesFinite() const;
  // The drive target as the drives use it (finite, unit, within the limits). Joints hold still
  // targets for many steps, so the last answer is kept with what it was worked out from.
  const btQuaternion& DriveTarget();

  static constexpr int kMaxRows = 16;
  Row rows_[kMaxRows];
  int rowCount_ = 0;
  btVector3 relA_, relB_;  // anchor offsets from each centre of mass, world
  btVector3 arc_;          // relative anchor drift of this step from turning alone, per step
  // Velocities the step starts from, worked out in getInfo1 for the step predictedStep_; the
  // bodies do not change before getInfo2 of the same solve.
  btVector3 linA_, angA_, linB_, angB_;
  btScalar predictedStep_ = 0;
  bool predicted_ = false;
  struct TargetKey {
    unsigned bits[9];  // target, twist limits, swing limits (bit patterns), angular motions
    bool operator==(const TargetKey&) const = default;
  };
  TargetKey targetKey_{};
  bool targetKnown_ = false;
  btQuaternion driveTarget_ = btQuaternion::getIdentity();
  Projection projection_;
  btDynamicsWorld* world_ = nullptr;
};

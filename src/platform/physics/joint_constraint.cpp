#include "joint_constraint.h"

#include <cmath>
#include <cstring>

namespace {
constexpr btScalar kAngularMargin = btScalar(0.05);  // rad: limits wake up a little early
constexpr btScalar kLinearMargin = btScalar(0.005);  // m
constexpr btScalar kDegenerateLimit = btScalar(1e-3);
constexpr btScalar kUnbounded = btScalar(1e18);  // impulse bounds beyond this count as none
// Errors the solve's own correction is left to remove: it shares them out by mass and through
// the contacts, so a leg standing on the floor pushes a sagging trunk back up, where moving the
// leg alone would lift it off the floor and let the trunk sink. Only beyond these does the
// projection step in.
constexpr btScalar kProjectDistance = btScalar(0.01);  // m
constexpr btScalar kProjectAngle = btScalar(0.0175);   // rad, one degree
// Fastest the solve may close a gap between anchors. Unbounded, the wanted speed grows with the
// gap: a rig torn open under a grab hook (its light chest held far off its centre, its trunk
// metres away) got more speed each step than the joints took out, and whirled round the hook
// ever faster. Ordinary errors are millimetres, far below the bound; projection does the rest.
constexpr btScalar kMaxLinearCorrection = btScalar(5);  // m/s

void PredictedVelocity(const btRigidBody& b, btScalar dt, btVector3& lin, btVector3& ang) {
  lin = b.getLinearVelocity();
  ang = b.getAngularVelocity();
  if (b.getInvMass() == 0) return;
  lin += b.getTotalForce() * (b.getInvMass() * dt);
  ang += (b.getInvInertiaTensorWorld() * b.getTotalTorque()) * dt;
}

// The four lanes of a btVector3 (the fourth unused) as one value: lane by lane the same
// operations as Bullet's own on x, y and z, in one instruction each where the machine has them.
typedef btScalar Lanes __attribute__((vector_size(4 * sizeof(btScalar))));
static_assert(sizeof(Lanes) == sizeof(btVector3));
Lanes Load(const btVector3& v) {
  Lanes l;
  std::memcpy(&l, v.m_floats, sizeof l);
  return l;
}
void Store(btVector3& v, const Lanes& l) { std::memcpy(v.m_floats, &l, sizeof l); }
// a -= b * f
void SubtractScaled(btVector3& a, const btVector3& b, btScalar f) { Store(a, Load(a) - Load(b) * f); }

// A 3x3 matrix by columns, for m * v as Bullet sums it, (m[i][0] v0 + m[i][1] v1) + m[i][2] v2,
// in all rows at once.
struct Columns {
  Lanes c0, c1, c2;
  explicit Columns(const btMatrix3x3& m)
      : c0{m[0][0], m[1][0], m[2][0], 0}, c1{m[0][1], m[1][1], m[2][1], 0}, c2{m[0][2], m[1][2], m[2][2], 0} {}
  btVector3 operator*(const btVector3& v) const {
    btVector3 out;
    Store(out, (c0 * v.x() + c1 * v.y()) + c2 * v.z());
    return out;
  }
};

// a * b as Bullet works it out, the basis a row at a time: row i of the product is
// (b[0] a[i][0] + b[1] a[i][1]) + b[2] a[i][2].
btTransform Compose(const btTransform& a, const btTransform& b) {
  const btMatrix3x3& m1 = a.getBasis();
  const btMatrix3x3& m2 = b.getBasis();
  const Lanes r0 = Load(m2[0]), r1 = Load(m2[1]), r2 = Load(m2[2]);
  btTransform t;
  for (int i = 0; i < 3; ++i) Store(t.getBasis()[i], (r0 * m1[i].x() + r1 * m1[i].y()) + r2 * m1[i].z());
  t.setOrigin(a(b.getOrigin()));
  return t;
}

// One solver row before it is handed to Bullet: Jacobian (linear A, angular A, linear B,
// angular B), wanted velocity, softness (impulse cfm), impulse bounds.
struct RowJ {
  enum Kind { Hard, Stiff, Fixed, OneSided };
  btVector3 la, aa, lb, ab;
  btVector3 iaa, iab;  // iA * aa, iB * ab: the angular halves of M^-1 J^T
  btScalar rhs, cfm, lo, hi;
  btScalar self;  // J M^-1 J^T of the row as it is
  btScalar diag;  // decoupled: J M^-1 J^T + softness of the new row
  int kind;
  bool block;
  bool zeroLinear;  // la and lb are exactly +0
  bool mirrored;    // lb is exactly -la
};
// Softness (impulse cfm over J M^-1 J^T) up to which Bullet's iterations settle a drive row.
constexpr btScalar kStiffRatio = btScalar(0.2);

// x J M^-1 y J^T, the products with the inverse inertia taken from y; the same sum, to the bit,
// as written out in full last. When one row has no linear part (and the masses and the other's
// linear part are finite) the linear terms are zeros, which change a sum only when it is zero
// (its sign): such a sum is worked out in full. Where lb is -la on both rows the linear
// products of B are those of A.
[[gnu::always_inline]] inline btScalar EffectiveMassTerm(const RowJ& x, const RowJ& y, btScalar imA, btScalar imB,
                                                         bool zeroTermsVanish) {
  if (zeroTermsVanish && (x.zeroLinear || y.zeroLinear)) {
    const btScalar v = x.aa.dot(y.iaa) + x.ab.dot(y.iab);
    if (v != 0) return v;
  } else if (x.mirrored && y.mirrored) {
    const btScalar l = x.la.dot(y.la);
    return l * imA + x.aa.dot(y.iaa) + l * imB + x.ab.dot(y.iab);
  }
  return x.la.dot(y.la) * imA + x.aa.dot(y.iaa) + x.lb.dot(y.lb) * imB + x.ab.dot(y.iab);
}

[[gnu::always_inline]] inline void SetSelfTerm(RowJ& j, btScalar imA, const Columns& iA, btScalar imB,
                                               const Columns& iB, bool zeroTermsVanish) {
  j.iaa = iA * j.aa;
  j.iab = iB * j.ab;
  j.self = EffectiveMassTerm(j, j, imA, imB, zeroTermsVanish);
}

// v - v is 0 for a finite v and NaN otherwise, so a sum of them is 0 exactly when all were finite:
// one compare instead of one per number.
btScalar Spread(btScalar v) { return v - v; }
btScalar Spread(const btVector3& v) { return (Spread(v.x()) + Spread(v.y())) + Spread(v.z()); }
btScalar Spread(const btQuaternion& q) { return (Spread(q.x()) + Spread(q.y())) + (Spread(q.z()) + Spread(q.w())); }
Lanes SpreadLanes(const btVector3& v) {
  const Lanes l = Load(v);
  return l - l;
}
btScalar Spread(const Lanes& l) { return (l[0] + l[1]) + l[2]; }  // the fourth lane holds nothing
Lanes SpreadLanes(const btTransform& t) {
  const btMatrix3x3& m = t.getBasis();
  return (SpreadLanes(t.getOrigin()) + SpreadLanes(m[0])) + (SpreadLanes(m[1]) + SpreadLanes(m[2]));
}
btScalar Spread(const btTransform& t) { return Spread(SpreadLanes(t)); }
Lanes BodySpreadLanes(const btRigidBody& b) {
  return (SpreadLanes(b.getCenterOfMassTransform()) +
          (SpreadLanes(b.getLinearVelocity()) + SpreadLanes(b.getAngularVelocity()))) +
         (SpreadLanes(b.getTotalForce()) + SpreadLanes(b.getTotalTorque()));
}
template <class T>
bool Finite(const T& v) {
  return Spread(v) == 0;
}

// Swing by a rotation vector with no x part: (0, y, z).
btQuaternion SwingRotation(btScalar y, btScalar z) {
  const btScalar angle = btSqrt(y * y + z * z);
  if (angle < btScalar(1e-9)) return btQuaternion(0, y * btScalar(0.5), z * btScalar(0.5), 1).normalized();
  const btScalar s = btSin(angle * btScalar(0.5)) / angle;
  return btQuaternion(0, y * s, z * s, btCos(angle * btScalar(0.5)));
}

// Limit of an elliptic cone with half-angles ly, lz in the direction (ny, nz) (unit).
btScalar ConeLimit(btScalar ly, btScalar lz, btScalar ny, btScalar nz) {
  const btScalar ey = ny / ly, ez = nz / lz;
  return btScalar(1) / btSqrt(ey * ey + ez * ez);
}

// Bullet puts a kinematic body at the end of its move before the solve, with the move's velocity.
// Taken back to the start of the step, its pose and velocity agree as a dynamic body's do, so
// what hangs on it neither lags one step behind nor runs one ahead.
const btTransform& StartOfStep(const btRigidBody& b, btScalar dt, btTransform& start) {
  if (!b.isKinematicObject()) return b.getCenterOfMassTransform();
  btTransformUtil::integrateTransform(b.getCenterOfMassTransform(), -b.getLinearVelocity(), -b.getAngularVelocity(),
                                      dt, start);
  return start;
}

bool Moves(const btRigidBody& b) { return b.getInvMass() > 0 && !b.isStaticOrKinematicObject(); }
}  // namespace

JointConstraint::JointConstraint(btRigidBody& a, btRigidBody& b, const JointSolveSettings& s)
    : btTypedConstraint(D6_CONSTRAINT_TYPE, a, b), settings(s) {
  projection_.joint = this;
}

JointConstraint::~JointConstraint() = default;

void JointConstraint::AddToWorld(btDynamicsWorld& world, bool disableCollisionsBetweenLinkedBodies) {
  if (world_) RemoveFromWorld(*world_);
  world.addConstraint(this, disableCollisionsBetweenLinkedBodies);
  world.addAction(&projection_);
  world_ = &world;
}

void JointConstraint::RemoveFromWorld(btDynamicsWorld& world) {
  world.removeAction(&projection_);
  world.removeConstraint(this);
  if (world_ == &world) world_ = nullptr;
}

bool JointConstraint::BodiesFinite() const { return Spread(BodySpreadLanes(m_rbA) + BodySpreadLanes(m_rbB)) == 0; }

btScalar JointConstraint::TwistAngle(const btQuaternion& q) {
  btScalar w = q.w(), x = q.x();
  if (w < 0) w = -w, x = -x;
  return btScalar(2) * btAtan2(x, w);
}

bool JointConstraint::SwingOf(const btQuaternion& q0, btScalar& twistX, btScalar& twistW, btScalar& swingY,
                              btScalar& swingZ) {
  btQuaternion q = q0;
  if (q.w() < 0) q = -q;
  const btScalar w = q.w(), x = q.x(), y = q.y(), z = q.z();
  twistX = x;
  twistW = w;
  const btScalar t = btSqrt(w * w + x * x);
  if (t < btScalar(1e-6)) {
    // Swung half a turn: the twist is undefined, call it none.
    const btScalar n = btSqrt(y * y + z * z);
    swingY = n > 0 ? SIMD_PI * y / n : 0;
    swingZ = n > 0 ? SIMD_PI * z / n : 0;
    return false;
  }
  // q = swing * twist; swing = q * twist^-1 has no x part.
  const btScalar sy = (y * w - z * x) / t;
  const btScalar sz = (y * x + z * w) / t;
  const btScalar sn = btSqrt(sy * sy + sz * sz);
  if (sn < btScalar(1e-9)) {
    swingY = btScalar(2) * sy;
    swingZ = btScalar(2) * sz;
    return true;
  }
  const btScalar angle = btScalar(2) * btAtan2(sn, t);
  swingY = angle * sy / sn;
  swingZ = angle * sz / sn;
  return true;
}

void JointConstraint::TwistSwing(const btQuaternion& q, btScalar& twist, btScalar& swingY, btScalar& swingZ) {
  btScalar x, w;
  twist = SwingOf(q, x, w, swingY, swingZ) ? btScalar(2) * btAtan2(x, w) : 0;
}

btVector3 JointConstraint::RotationVector(const btQuaternion& q0) {
  btQuaternion q = q0;
  if (q.w() < 0) q = -q;
  const btVector3 v(q.x(), q.y(), q.z());
  const btScalar s = v.length();
  if (s < btScalar(1e-9)) return v * btScalar(2);
  return v * (btScalar(2) * btAtan2(s, q.w()) / s);
}

bool JointConstraint::ClampToLimits(const JointSolveSettings& s, btQuaternion& q) {
  btScalar tx, tw, sy, sz;
  const bool twisted = SwingOf(q, tx, tw, sy, sz);
  const bool freeTwist = s.angular[0] == JointAxisMotion::Free;
  // A free twist stays as it is: its angle is only needed when the swing changes (a NaN one
  // comes with a NaN swing, which never compares equal).
  btScalar twist = freeTwist ? 0 : (twisted ? btScalar(2) * btAtan2(tx, tw) : 0);
  const btScalar t0 = twist, y0 = sy, z0 = sz;
  switch (s.angular[0]) {
    case JointAxisMotion::Locked: twist = 0; break;
    case JointAxisMotion::Limited:
      if (s.highTwist - s.lowTwist < kDegenerateLimit)
        twist = btScalar(0.5) * (s.lowTwist + s.highTwist);
      else
        twist = btMax(s.lowTwist, btMin(s.highTwist, twist));
      break;
    case JointAxisMotion::Free: break;
  }
  const bool lockY = s.angular[1] == JointAxisMotion::Locked ||
                     (s.angular[1] == JointAxisMotion::Limited && s.swingLimitY < kDegenerateLimit);
  const bool lockZ = s.angular[2] == JointAxisMotion::Locked ||
                     (s.angular[2] == JointAxisMotion::Limited && s.swingLimitZ < kDegenerateLimit);
  const bool limY = !lockY && s.angular[1] == JointAxisMotion::Limited;
  const bool limZ = !lockZ && s.angular[2] == JointAxisMotion::Limited;
  if (lockY) sy = 0;
  if (lockZ) sz = 0;
  if (limY && limZ) {
    const btScalar reach = btSqrt(sy * sy + sz * sz);
    if (reach > btScalar(1e-9)) {
      const btScalar limit = ConeLimit(s.swingLimitY, s.swingLimitZ, sy / reach, sz / reach);
      if (reach > limit) sy *= limit / reach, sz *= limit / reach;
    }
  } else if (limY) {
    sy = btMax(-s.swingLimitY, btMin(s.swingLimitY, sy));
  } else if (limZ) {
    sz = btMax(-s.swingLimitZ, btMin(s.swingLimitZ, sz));
  }
  if (twist == t0 && sy == y0 && sz == z0) return false;
  if (freeTwist) twist = twisted ? btScalar(2) * btAtan2(tx, tw) : 0;
  const btScalar half = twist * btScalar(0.5);
  q = SwingRotation(sy, sz) * btQuaternion(btSin(half), 0, 0, btCos(half));
  return true;
}

btQuaternion JointConstraint::RelativeRotation() const {
  const btQuaternion a = m_rbA.getCenterOfMassTransform().getRotation() * settings.frameA.getRotation();
  const btQuaternion b = m_rbB.getCenterOfMassTransform().getRotation() * settings.frameB.getRotation();
  return b.inverse() * a;
}

void JointConstraint::AddRow(RowKind kind, const btVector3& axis, btScalar position, btScalar lower,
                             btScalar upper, int drive, bool speculative) {
  if (rowCount_ >= kMaxRows) return;
  rows_[rowCount_++] = Row{kind, axis, position, lower, upper, static_cast<signed char>(drive), speculative};
}

void JointConstraint::AddLimitRows(RowKind kind, const btVector3& axis, btScalar value, btScalar lo,
                                   btScalar hi, btScalar relVel, btScalar dt) {
  const btScalar margin = (kind == RowKind::Angular ? kAngularMargin : kLinearMargin) + btFabs(relVel) * dt;
  if (value < lo + margin) AddRow(kind, axis, lo - value, 0, SIMD_INFINITY, -1, value >= lo);
  if (value > hi - margin) AddRow(kind, axis, hi - value, -SIMD_INFINITY, 0, -1, value <= hi);
}

const btQuaternion& JointConstraint::DriveTarget() {
  const JointSolveSettings& s = settings;
  TargetKey key;
  const btScalar parts[8] = {s.target.x(), s.target.y(), s.target.z(), s.target.w(),
                             s.lowTwist,   s.highTwist,  s.swingLimitY, s.swingLimitZ};
  static_assert(sizeof(parts) == 8 * sizeof(unsigned));
  std::memcpy(key.bits, parts, sizeof(parts));
  key.bits[8] = unsigned(s.angular[0]) | (unsigned(s.angular[1]) << 8) | (unsigned(s.angular[2]) << 16);
  if (targetKnown_ && key == targetKey_) return driveTarget_;
  // A target beyond the limits would set an unbounded drive against a hard limit, and the
  // solver's rows would fight; the drive aims at the nearest pose the limits allow instead.
  btQuaternion target = s.target;
  if (!Finite(target) || target.length2() < btScalar(1e-12)) target = btQuaternion::getIdentity();
  target.normalize();
  ClampToLimits(s, target);
  driveTarget_ = target;
  targetKey_ = key;
  targetKnown_ = true;
  return driveTarget_;
}

void JointConstraint::getInfo1(btConstraintInfo1* info) {
  rowCount_ = 0;
  predicted_ = false;
  info->m_numConstraintRows = 0;
  info->nub = 0;
  const JointSolveSettings& s = settings;
  // A broken pose or velocity (from elsewhere) gets no rows: the joint adds nothing to it.
  if (Spread((BodySpreadLanes(m_rbA) + BodySpreadLanes(m_rbB)) + (SpreadLanes(s.frameA) + SpreadLanes(s.frameB))) != 0)
    return;
  const btScalar dt = s.step;
  btTransform startA, startB;
  const btTransform& comA = StartOfStep(m_rbA, dt, startA);
  const btTransform& comB = StartOfStep(m_rbB, dt, startB);
  const btTransform ta = Compose(comA, s.frameA);
  const btTransform tb = Compose(comB, s.frameB);
  const btMatrix3x3& ba = ta.getBasis();
  const btMatrix3x3& bb = tb.getBasis();
  relA_ = ta.getOrigin() - comA.getOrigin();
  relB_ = tb.getOrigin() - comB.getOrigin();

  // Velocities this step will start from: the forces of the step are applied in the solver.
  PredictedVelocity(m_rbA, dt, linA_, angA_);
  PredictedVelocity(m_rbB, dt, linB_, angB_);
  predictedStep_ = dt;
  predicted_ = true;
  const btVector3 &linA = linA_, &angA = angA_, &linB = linB_, &angB = angB_;

  // Linear rows along A's joint axes. A turning body carries its anchor along an arc, not the
  // tangent the rows see: the centripetal part of that arc is taken out ahead, or a fast swing
  // would pull the anchors apart a little every step.
  const bool heldLinear = s.linear[0] != JointAxisMotion::Free || s.linear[1] != JointAxisMotion::Free ||
                          s.linear[2] != JointAxisMotion::Free;
  if (heldLinear) {
    const btVector3 d = ta.getOrigin() - tb.getOrigin();
    arc_ = (angA.cross(angA.cross(relA_)) - angB.cross(angB.cross(relB_))) * (btScalar(0.5) * dt);
    const bool pointLimit = s.linearLimit < kDegenerateLimit * btScalar(0.01);
    btVector3 relV;
    bool haveRelV = false;
    for (int i = 0; i < 3; ++i) {
      if (s.linear[i] == JointAxisMotion::Free) continue;
      const btVector3 axis = ba.getColumn(i);
      const btScalar di = d.dot(axis);
      if (s.linear[i] == JointAxisMotion::Locked || pointLimit) {
        AddRow(RowKind::Linear, axis, -di, -SIMD_INFINITY, SIMD_INFINITY);
        continue;
      }
      if (!haveRelV) {
        relV = (linA + angA.cross(relA_)) - (linB + angB.cross(relB_));
        haveRelV = true;
      }
      AddLimitRows(RowKind::Linear, axis, di, -s.linearLimit, s.linearLimit, relV.dot(axis), dt);
    }
  }

  const btQuaternion rel = tb.getRotation().inverse() * ta.getRotation();
  const btVector3 relOmega = angA - angB;

  // Twist about A's X. Measured from the twist-swing split, its rate is not the spin about A's X
  // once the joint is swung: it is w . (xA + xB) / (1 + xA . xB), which is what the row uses
  // (kept finite near a half-turn swing, where the twist means nothing any more).
  btScalar tx, tw, sy, sz;
  const bool twisted = SwingOf(rel, tx, tw, sy, sz);
  if (s.angular[0] != JointAxisMotion::Free) {
    const btScalar twist = twisted ? btScalar(2) * btAtan2(tx, tw) : 0;
    const btVector3 xA = ba.getColumn(0), xB = bb.getColumn(0);
    const btVector3 twistAxis = (xA + xB) / btMax(btScalar(1) + xA.dot(xB), btScalar(0.1));
    if (s.angular[0] == JointAxisMotion::Locked) {
      AddRow(RowKind::Angular, twistAxis, -twist, -SIMD_INFINITY, SIMD_INFINITY);
    } else if (s.highTwist - s.lowTwist < kDegenerateLimit) {
      AddRow(RowKind::Angular, twistAxis, btScalar(0.5) * (s.lowTwist + s.highTwist) - twist, -SIMD_INFINITY,
             SIMD_INFINITY);
    } else {
      AddLimitRows(RowKind::Angular, twistAxis, twist, s.lowTwist, s.highTwist, relOmega.dot(twistAxis), dt);
    }
  }

  // Swing about B's Y and Z.
  const bool lockY = s.angular[1] == JointAxisMotion::Locked ||
                     (s.angular[1] == JointAxisMotion::Limited && s.swingLimitY < kDegenerateLimit);
  const bool lockZ = s.angular[2] == JointAxisMotion::Locked ||
                     (s.angular[2] == JointAxisMotion::Limited && s.swingLimitZ < kDegenerateLimit);
  const bool limY = !lockY && s.angular[1] == JointAxisMotion::Limited;
  const bool limZ = !lockZ && s.angular[2] == JointAxisMotion::Limited;
  const btVector3 axisY = bb.getColumn(1), axisZ = bb.getColumn(2);
  if (lockY) AddRow(RowKind::Angular, axisY, -sy, -SIMD_INFINITY, SIMD_INFINITY);
  if (lockZ) AddRow(RowKind::Angular, axisZ, -sz, -SIMD_INFINITY, SIMD_INFINITY);
  if (limY && limZ) {
    // Elliptic cone: one row along the way the swing is going (where it will be after this
    // step), so that a fast swing out of the rest pose is caught too.
    const btScalar py = sy + relOmega.dot(axisY) * dt, pz = sz + relOmega.dot(axisZ) * dt;
    const btScalar reach = btSqrt(py * py + pz * pz);
    if (reach > btScalar(1e-6)) {
      const btScalar ny = py / reach, nz = pz / reach;
      const btScalar ey = ny / s.swingLimitY, ez = nz / s.swingLimitZ;
      const btScalar limit = btScalar(1) / btSqrt(ey * ey + ez * ez);
      const btVector3 axis = axisY * ny + axisZ * nz;
      const btScalar value = sy * ny + sz * nz;
      if (value > limit - kAngularMargin - btFabs(relOmega.dot(axis)) * dt)
        AddRow(RowKind::Angular, axis, limit - value, -SIMD_INFINITY, 0, -1, value <= limit);
    }
  } else if (limY) {
    AddLimitRows(RowKind::Angular, axisY, sy, -s.swingLimitY, s.swingLimitY, relOmega.dot(axisY), dt);
  } else if (limZ) {
    AddLimitRows(RowKind::Angular, axisZ, sz, -s.swingLimitZ, s.swingLimitZ, relOmega.dot(axisZ), dt);
  }

  // Drives: the rotation still to go, about A's own joint axes.
  bool anyDrive = false;
  for (int i = 0; i < 3; ++i) anyDrive |= s.drive[i].Active() && s.angular[i] != JointAxisMotion::Locked;
  if (anyDrive) {
    const btVector3 e = RotationVector(rel.inverse() * DriveTarget());
    for (int i = 0; i < 3; ++i) {
      if (!s.drive[i].Active() || s.angular[i] == JointAxisMotion::Locked) continue;
      AddRow(RowKind::Angular, ba.getColumn(i), e[i], -s.drive[i].maxForce,
             s.drive[i].maxForce, i);
    }
  }

  // A's angular speed limit as a row of the solve, so the other rows see the speed A will have.
  if (s.maxAngularSpeed > 0 && m_rbA.getInvMass() > 0) {
    const btScalar speed = angA.length();
    if (speed > s.maxAngularSpeed * btScalar(0.8))
      AddRow(RowKind::SpeedLimit, angA / speed, s.maxAngularSpeed, -SIMD_INFINITY, 0);
  }

  info->m_numConstraintRows = rowCount_;
  info->nub = 0;
}

void JointConstraint::getInfo2(btConstraintInfo2* info) {
  const btScalar fps = info->fps;
  const btScalar h = btScalar(1) / fps;
  const btScalar imA = m_rbA.getInvMass(), imB = m_rbB.getInvMass();
  const Columns iA(m_rbA.getInvInertiaTensorWorld());
  const Columns iB(m_rbB.getInvInertiaTensorWorld());
  const btVector3 zero(0, 0, 0);
  // Finite inverse masses and linear axes: a row without a linear part has zero linear terms
  // with any row (rows changed below keep finite multiples, or no linear part).
  btScalar linearSpread = Spread(imA) + Spread(imB);
  for (int r = 0; r < rowCount_; ++r)
    if (rows_[r].kind == RowKind::Linear) linearSpread += Spread(rows_[r].axis);
  const bool zeroTermsVanish = linearSpread == 0;

  // A drive never asks for more than the body's speed limit.
  btScalar speedScale = 1;
  if (settings.maxAngularSpeed > 0) {
    btVector3 wanted(0, 0, 0);
    for (int r = 0; r < rowCount_; ++r) {
      const Row& row = rows_[r];
      if (row.drive < 0) continue;
      const JointRowDrive& d = settings.drive[static_cast<int>(row.drive)];
      wanted += row.axis * (h * d.spring / (h * d.spring + d.damper) * row.position * fps);
    }
    const btScalar speed = wanted.length();
    if (speed > settings.maxAngularSpeed) speedScale = settings.maxAngularSpeed / speed;
  }

  RowJ rows[kMaxRows];
  // The block's rows: held ones first, soft ones after them, each in row order.
  RowJ* block[kMaxRows];
  RowJ* softBlock[kMaxRows];
  int n = 0, softCount = 0;
  for (int r = 0; r < rowCount_; ++r) {
    const Row& row = rows_[r];
    RowJ& j = rows[r];
    if (row.kind == RowKind::Linear) {
      j.la = row.axis;
      j.aa = relA_.cross(row.axis);
      j.lb = -row.axis;
      j.ab = -relB_.cross(row.axis);
    } else {
      j.la = zero;
      j.lb = zero;
      j.aa = row.axis;
      j.ab = row.kind == RowKind::Angular ? -row.axis : zero;
    }
    j.zeroLinear = row.kind != RowKind::Linear;
    j.mirrored = row.kind == RowKind::Linear;
    SetSelfTerm(j, imA, iA, imB, iB, zeroTermsVanish);
    j.cfm = 0;
    j.kind = RowJ::Hard;
    if (row.drive >= 0) {
      // Implicit spring-damper: erp = h k / (h k + c), cfm = 1 / (h (h k + c)) per impulse.
      const JointRowDrive& d = settings.drive[static_cast<int>(row.drive)];
      const btScalar denom = h * d.spring + d.damper;
      j.rhs = h * d.spring / denom * fps * row.position * speedScale;
      j.cfm = btScalar(1) / (h * denom);
      j.lo = row.lower * h;
      j.hi = row.upper * h;
      // Bullet iterates a row's softness against its stiffness: only a little softness
      // converges. A softer drive gets its implicit impulse computed here, once.
      j.kind = j.cfm < kStiffRatio * j.self ? RowJ::Stiff : RowJ::Fixed;
    } else if (row.kind == RowKind::SpeedLimit) {
      j.rhs = row.position;  // a speed, not an error to remove
      j.lo = row.lower;
      j.hi = row.upper;
      j.kind = RowJ::OneSided;
    } else {
      j.rhs = (row.speculative ? fps : info->erp * fps) * row.position;
      if (row.kind == RowKind::Linear && !row.speculative)
        j.rhs = btMax(-kMaxLinearCorrection, btMin(kMaxLinearCorrection, j.rhs));
      if (row.kind == RowKind::Linear) j.rhs -= arc_.dot(row.axis);
      j.lo = row.lower;
      j.hi = row.upper;
      if (j.lo > -kUnbounded || j.hi < kUnbounded) j.kind = RowJ::OneSided;
    }
    // Stiff drives stay out of the block: mixed into the held rows they made chains of driven
    // segments settle worse.
    j.block = (j.kind == RowJ::Hard || j.kind == RowJ::Fixed) && j.lo <= -kUnbounded && j.hi >= kUnbounded;
    if (j.block) {
      if (j.kind == RowJ::Hard)
        block[n++] = &j;
      else
        softBlock[softCount++] = &j;
    }
  }
  for (int i = 0; i < softCount; ++i) block[n++] = softBlock[i];

  // The joint's held rows (and its soft drives) as one block: a change of rows through
  // K + C = L D L^T makes them independent of each other, so Bullet's row-by-row solver gets the
  // joint right in one pass instead of letting its rows fight over many iterations (a body held
  // far from its centre of mass sagged badly without it). Held rows come first, soft ones last,
  // so the softness does not leak into the held rows, and a soft drive's impulse is the exact
  // implicit one for this joint given the rest holds.
  btScalar diag[kMaxRows];
  bool decoupled = n > 1;
  if (decoupled) {
    btScalar l[kMaxRows][kMaxRows];
    for (int a = 0; a < n && decoupled; ++a) {
      const RowJ& ra = *block[a];
      for (int b = 0; b < a; ++b) {
        btScalar v = EffectiveMassTerm(ra, *block[b], imA, imB, zeroTermsVanish);
        for (int k = 0; k < b; ++k) v -= l[a][k] * l[b][k] * diag[k];
        l[a][b] = v / diag[b];
      }
      btScalar v = ra.self + ra.cfm;
      for (int k = 0; k < a; ++k) v -= l[a][k] * l[a][k] * diag[k];
      diag[a] = v;
      if (!(v > SIMD_EPSILON)) decoupled = false;
    }
    if (decoupled) {
      // New rows: L^-1 times the old ones (forward substitution), wanted velocities alike.
      block[0]->diag = diag[0];
      for (int a = 1; a < n; ++a) {
        RowJ& ra = *block[a];
        for (int b = 0; b < a; ++b) {
          const RowJ& rb = *block[b];
          const btScalar f = l[a][b];
          // +0 less a finite multiple of +0 is +0 again: two rows without a linear part leave it.
          if (!(ra.zeroLinear && rb.zeroLinear)) {
            SubtractScaled(ra.la, rb.la, f);
            SubtractScaled(ra.lb, rb.lb, f);
            ra.zeroLinear = false;
          }
          SubtractScaled(ra.aa, rb.aa, f);
          SubtractScaled(ra.ab, rb.ab, f);
          ra.rhs -= rb.rhs * f;
          // -x - (-y) f is -(x - y f) to the bit.
          ra.mirrored = ra.mirrored && rb.mirrored;
        }
        ra.diag = diag[a];
        SetSelfTerm(ra, imA, iA, imB, iB, zeroTermsVanish);
      }
    }
  }

  btVector3 linA, angA, linB, angB;
  if (predicted_ && predictedStep_ == h) {
    linA = linA_, angA = angA_, linB = linB_, angB = angB_;
  } else {
    PredictedVelocity(m_rbA, h, linA, angA);
    PredictedVelocity(m_rbB, h, linB, angB);
  }
  for (int r = 0; r < rowCount_; ++r) {
    RowJ& j = rows[r];
    const int s = r * info->rowskip;
    const btScalar k = j.self;
    btScalar soft = j.cfm;
    if (decoupled && j.block) soft = j.diag - k > 0 ? j.diag - k : 0;  // keeps the new row's diagonal at D
    btScalar rhs = j.rhs, lo = j.lo, hi = j.hi, cfm = k > SIMD_EPSILON ? soft / k : 0;
    if (j.kind == RowJ::Fixed) {
      // The implicit drive impulse for the velocities the step starts with.
      const btScalar v = j.la.dot(linA) + j.aa.dot(angA) + j.lb.dot(linB) + j.ab.dot(angB);
      const btScalar d = k + soft;
      btScalar impulse = d > SIMD_EPSILON ? (j.rhs - v) / d : 0;
      if (impulse < j.lo) impulse = j.lo;
      if (impulse > j.hi) impulse = j.hi;
      rhs = 0;
      lo = hi = impulse;
      cfm = 0;
    }
    // Nothing that is not a number leaves the joint: such a row holds nothing this step.
    const btScalar spread = ((Spread(j.la) + Spread(j.aa)) + (Spread(j.lb) + Spread(j.ab))) +
                            (Spread(rhs) + Spread(cfm));
    if (!(spread == 0) || std::isnan(lo) || std::isnan(hi)) {
      j.la = j.aa = j.lb = j.ab = zero;
      rhs = lo = hi = cfm = 0;
    }
    for (int c = 0; c < 3; ++c) {
      info->m_J1linearAxis[s + c] = j.la[c];
      info->m_J1angularAxis[s + c] = j.aa[c];
      info->m_J2linearAxis[s + c] = j.lb[c];
      info->m_J2angularAxis[s + c] = j.ab[c];
    }
    info->m_constraintError[s] = rhs;
    info->m_lowerLimit[s] = lo;
    info->m_upperLimit[s] = hi;
    // Bullet takes a row's cfm relative to the row's own J M^-1 J^T.
    info->cfm[s] = cfm;
  }
}

void JointConstraint::ProjectPoses() {
  // Only one body is moved: A, the joint's own (the rig's child segment), unless it cannot move.
  const bool moveA = Moves(m_rbA);
  if (!moveA && !Moves(m_rbB)) return;
  btRigidBody& body = moveA ? m_rbA : m_rbB;
  if (!isEnabled() || !body.isInWorld() || !BodiesFinite()) return;
  const JointSolveSettings& s = settings;
  const btTransform ta = Compose(m_rbA.getCenterOfMassTransform(), s.frameA);
  const btTransform tb = Compose(m_rbB.getCenterOfMassTransform(), s.frameB);
  btTransform com = body.getCenterOfMassTransform();
  bool changed = false;

  // Angular: back to within a little of the limits, turning about the moved body's anchor so
  // that the anchor stays.
  const btQuaternion qa = ta.getRotation(), qb = tb.getRotation();
  const btQuaternion was = qb.inverse() * qa;
  btQuaternion rel = was;
  btScalar over = 0;
  if (ClampToLimits(s, rel)) {
    over = was.angleShortestPath(rel);
    if (over > kProjectAngle) rel = slerp(was, rel, (over - kProjectAngle) / over);
  }
  if (over > kProjectAngle) {
    const btQuaternion delta = moveA ? (qb * rel) * qa.inverse() : (qa * rel.inverse()) * qb.inverse();
    const btVector3 pivot = moveA ? ta.getOrigin() : tb.getOrigin();
    if (Finite(delta) && delta.length2() > btScalar(0.5)) {
      const btQuaternion d = delta.normalized();
      com.setOrigin(pivot + quatRotate(d, com.getOrigin() - pivot));
      com.setRotation((d * com.getRotation()).normalized());
      changed = true;
    }
  }

  // Linear: the anchors together along the held axes, within the limit along limited ones.
  // Unturned, the moved body's frame is still the one worked out above.
  const btTransform a = moveA && changed ? Compose(com, s.frameA) : ta;
  const btTransform b = !moveA && changed ? Compose(com, s.frameB) : tb;
  const btVector3 gap = a.getOrigin() - b.getOrigin();
  btVector3 fix(0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    if (s.linear[i] == JointAxisMotion::Free) continue;
    const btVector3 axis = a.getBasis().getColumn(i);
    const btScalar di = gap.dot(axis);
    btScalar wanted = 0;
    if (s.linear[i] == JointAxisMotion::Limited && s.linearLimit >= kDegenerateLimit * btScalar(0.01))
      wanted = btMax(-s.linearLimit, btMin(s.linearLimit, di));
    fix += axis * (wanted - di);
  }
  const btScalar apart = fix.length();
  if (apart > kProjectDistance) {
    fix *= (apart - kProjectDistance) / apart;
    com.setOrigin(com.getOrigin() + (moveA ? fix : -fix));
    changed = true;
  }
  if (changed && Finite(com)) body.setCenterOfMassTransform(com);
}

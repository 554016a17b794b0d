// Physics step cost of our layer against bare Bullet, on the same load: four rag-doll fighters
// (11 bodies each: 44 bodies, 40 six-axis joints, 8 hinges) standing on a floor, their trunks
// held upright by a torque, arms driven by stiff drives towards moving targets, legs swung by
// hinge springs. The layer runs a real scene through the engine's frame loop; the bare run
// builds the same bodies, shapes and joint constraints (our JointConstraint, a plain
// btTypedConstraint) straight on a btDiscreteDynamicsWorld and steps it with the same per-step
// work (drag, targets, torques, speed limit). A third run swaps in Bullet's own
// btGeneric6DofSpring2Constraint, for a sense of what Bullet's joints cost; it is not the same
// physics (explicit springs, Euler limits), so it is reported but not used for the ratio.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/configurable_joint.h"
#include "platform/physics/hinge_joint.h"
#include "joint_constraint.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene.h"

namespace {

// Both runs advance by this same step of 0.02 s, so 50 steps make one simulated second.
constexpr float kDt = 0.02f;
constexpr int kFighters = 4;
// 250 steps of 0.02 s are 5 simulated seconds; the timed span is divided by this count to give the
// mean cost of a step.
constexpr int kStepsPerEpisode = 250;
// Just under the largest finite float, so drives are in effect uncapped while the value stays
// finite.
constexpr float kMaxDriveForce = 3.4028230607370965e38f;

// ---- the rig, shared by both runs ---------------------------------------------------------------
enum class Kind { None, SixAxis, Hinge };
// One row of the rig table, read by both builders. Rows are filled by position, so the order of
// the fields matters. Sizes are full edge lengths, and anchors are measured from the part's own
// centre.
struct Part {
  const char* name;
  // A parent's row must come before its children's: both builders look up the parent's body while
  // walking the table, and a later row would still be null. Only a row without a joint may have
  // -1, as the joint code indexes with it unchecked.
  int parent;  // part index of the hierarchy parent and connected body, -1 for the trunk
  Vector3 position, size;
  float mass, drag, angularDrag;
  Kind joint;
  Vector3 anchor, axis;
  float spring;  // drive spring (six-axis) or hinge spring
  // Joint limits in degrees, read for six-axis rows only; hinge rows leave them at 0.
  float lowX, highX, limY, limZ;
  // Selects the arm treatment: more solver iterations, a limit of 50 rad/s instead of 7, and a
  // moving target. Such a row must be a six-axis one, because both step loops use its joint
  // without a null check.
  bool arm;
};

// Positions relative to the fighter's feet. Indices follow the game's part order where it has one.
const Part kRig[] = {
    {"body", -1, {0, 1.0f, 0}, {0.4f, 0.5f, 0.25f}, 60, 2, 0.3f, Kind::None, {}, {}, 0, 0, 0, 0, 0, false},
    {"chest", 0, {0, 1.45f, 0}, {0.45f, 0.4f, 0.25f}, 5, 0.3f, 0.3f, Kind::SixAxis, {0, -0.2f, 0}, {1, 0, 0}, 100, -30, 30, 30, 30, false},
    {"head", 1, {0, 1.85f, 0}, {0.25f, 0.3f, 0.25f}, 5, 0, 0.1f, Kind::SixAxis, {0, -0.15f, 0}, {1, 0, 0}, 40, -130, 90, 100, 90, false},
    {"leftLeg", 0, {-0.12f, 0.4f, 0}, {0.15f, 0.8f, 0.15f}, 5, 0.3f, 0.3f, Kind::Hinge, {0, 0.4f, 0}, {1, 0, 0}, 3000, 0, 0, 0, 0, false},
    {"rightLeg", 0, {0.12f, 0.4f, 0}, {0.15f, 0.8f, 0.15f}, 5, 0.3f, 0.3f, Kind::Hinge, {0, 0.4f, 0}, {1, 0, 0}, 3000, 0, 0, 0, 0, false},
    {"leftArm", 1, {-0.3f, 1.5f, 0}, {0.1f, 0.3f, 0.1f}, 1, 0.3f, 0.3f, Kind::SixAxis, {0, 0.15f, 0}, {0, 0, 1}, 100000, -40, 120, 150, 110, true},
    {"leftForeArm", 5, {-0.3f, 1.2f, 0}, {0.1f, 0.3f, 0.1f}, 1, 0.3f, 0.3f, Kind::SixAxis, {0, 0.15f, 0}, {1, 0, 0}, 100000, -60, 100, 120, 10, true},
    {"lefthand", 6, {-0.3f, 0.95f, 0}, {0.1f, 0.2f, 0.1f}, 2, 0.3f, 0.3f, Kind::SixAxis, {0, 0.1f, 0}, {1, 0, 0}, 100000, -60, 60, 60, 60, true},
    {"rightArm", 1, {0.3f, 1.5f, 0}, {0.1f, 0.3f, 0.1f}, 1, 0.3f, 0.3f, Kind::SixAxis, {0, 0.15f, 0}, {0, 0, -1}, 100000, -40, 120, 150, 110, true},
    {"rightForeArm", 8, {0.3f, 1.2f, 0}, {0.1f, 0.3f, 0.1f}, 1, 0.3f, 0.3f, Kind::SixAxis, {0, 0.15f, 0}, {1, 0, 0}, 100000, -60, 100, 120, 10, true},
    {"righthand", 9, {0.3f, 0.95f, 0}, {0.1f, 0.2f, 0.1f}, 2, 0.3f, 0.3f, Kind::SixAxis, {0, 0.1f, 0}, {1, 0, 0}, 100000, -60, 60, 60, 60, true},
};
constexpr int kParts = sizeof(kRig) / sizeof(kRig[0]);
// These must follow the row order of kRig: kBody picks the part that gets the upright torque and
// whose height is compared, and kLeftLeg picks the sign of the leg swing.
constexpr int kLeftLeg = 3, kRightLeg = 4, kBody = 0;

// The four fighters stand at x = -3, -1, 1 and 3, far enough apart that their limbs do not overlap
// at the start.
Vector3 FighterOrigin(int f) { return {-3.f + 2.f * static_cast<float>(f), 0, 0}; }

// The targets both runs write each step.
Quaternion ArmTarget(int part, int fighter, float t) {
  // Shifts the waves per fighter and per part so that the arms do not all move in unison: fighter
  // 1, part 5 gets 0.7 + 1.5 = 2.2 rad.
  const float phase = static_cast<float>(fighter) * 0.7f + static_cast<float>(part) * 0.3f;
  return Math::Euler(50 * std::sin(3 * t + phase), 20 * std::sin(2 * t + phase), 30 * std::cos(3 * t + phase));
}
// In degrees; the bare run converts to radians. Called for the hinge rows only, so any part but
// the left leg is the right one, and the two swing in opposition: +30 and -30 at t = 0.
float LegTarget(int part, float t) { return (part == kLeftLeg ? 30.f : -30.f) * std::cos(10 * t); }
// A spring and damper towards vertical. The cross product is the axis that turns up onto world y,
// with the sine of the tilt as its length: up = (0.1, 0.995, 0) gives (0, 0, 0.1), hence a torque
// of 300 about z. The second term damps spin about every axis, yaw included.
Vector3 UprightTorque(const Vector3& up, const Vector3& angularVelocity) {
  return glm::cross(up, Vector3(0, 1, 0)) * 3000.f - angularVelocity * 300.f;
}

// Bullet takes a single iteration count per joint, so the position and velocity iterations are
// added: 16 for an arm part, 7 for the others. The 12 and 4 must match what BuildLayerScene sets
// on arm bodies.
int Iterations(const Part& p) { return p.arm ? 12 + 4 : 6 + 1; }

// ---- our layer --------------------------------------------------------------------------------
struct LayerFighter {
  // All four arrays are indexed by kRig row and own nothing. A null joint entry means that the row
  // has no joint of that kind.
  Rigidbody* bodies[kParts] = {};
  ConfigurableJoint* six[kParts] = {};
  // Kept only so that LayerEpisode can count these joints; the driver never changes them.
  ConfigurableJoint* hipDamper[kParts] = {};
  HingeJoint* hinge[kParts] = {};
};

// Plays the role of the game's per-step drivers (balance, locomotion, pose following).
struct BenchDriver : Component {
  std::vector<LayerFighter> fighters;
  float time = 0;
  void FixedUpdate() override {
    // Time moves on before the targets are computed, as in Bare::Step, so the nth call of either
    // one writes the same targets.
    time += kDt;
    for (int f = 0; f < static_cast<int>(fighters.size()); ++f) {
      LayerFighter& lf = fighters[static_cast<size_t>(f)];
      Rigidbody* trunk = lf.bodies[kBody];
      trunk->AddTorque(UprightTorque(trunk->transform()->up(), trunk->angularVelocity()));
      for (int i = 0; i < kParts; ++i) {
        if (kRig[i].arm) lf.six[i]->targetRotation = ArmTarget(i, f, time);
        // The hinge spring takes the target in degrees as it is, unlike the bare joints, which
        // need radians or a quaternion.
        if (lf.hinge[i]) lf.hinge[i]->spring.targetPosition = LegTarget(i, time);
      }
    }
  }
};

// Registered as a scene builder by EnsureEngine and run again on each load, so every episode
// starts from the same untouched pose.
void BuildLayerScene(Scene& scene) {
  BuildScope scope;
  GameObject* floor = scene.CreateGameObject("Floor");
  // A box 1 m high centred at -0.5 has its top at y = 0, where the legs end: centre 0.4 minus half
  // of 0.8.
  floor->transform()->SetPosition({0, -0.5f, 0});
  floor->AddComponent<BoxCollider>()->size = {40, 1, 40};
  auto* driver = scene.CreateGameObject("Driver")->AddComponent<BenchDriver>();
  for (int f = 0; f < kFighters; ++f) {
    LayerFighter lf;
    for (int i = 0; i < kParts; ++i) {
      const Part& p = kRig[i];
      Transform* parent = p.parent >= 0 ? lf.bodies[p.parent]->transform() : nullptr;
      GameObject* go = scene.CreateGameObject(p.name, parent);
      // The table gives positions from the fighter's feet, not from the parent part, so the
      // position is set in world space although the object has a parent.
      go->transform()->SetPosition(FighterOrigin(f) + p.position);
      go->AddComponent<BoxCollider>()->size = p.size;
      Rigidbody* rb = go->AddComponent<Rigidbody>();
      rb->mass = p.mass;
      rb->drag = p.drag;
      rb->angularDrag = p.angularDrag;
      if (p.arm) {
        // These three values have counterparts in the bare run: 12 + 4 in Iterations, and 50 in
        // AddBody and in the joint settings. Change them together or the loads differ.
        rb->solverIterations = 12;
        rb->solverVelocityIterations = 4;
        rb->maxAngularVelocity = 50;
      }
      lf.bodies[i] = rb;
      if (p.joint == Kind::SixAxis) {
        auto* j = go->AddComponent<ConfigurableJoint>();
        j->connectedBody = lf.bodies[p.parent];
        j->anchor = p.anchor;
        j->axis = p.axis;
        // The linear axes are locked so that the parts stay joined at the anchor; the angular ones
        // are limited so that the four limits below take effect.
        j->xMotion = j->yMotion = j->zMotion = ConfigurableJointMotion::Locked;
        j->angularXMotion = j->angularYMotion = j->angularZMotion = ConfigurableJointMotion::Limited;
        j->lowAngularXLimit.limit = p.lowX;
        j->highAngularXLimit.limit = p.highX;
        j->angularYLimit.limit = p.limY;
        j->angularZLimit.limit = p.limZ;
        j->angularXDrive = j->angularYZDrive = JointDrive{p.spring, 0, kMaxDriveForce};
        // A starting value for arm joints, which the driver overwrites on each fixed step; the
        // chest and head joints keep it for the whole run.
        j->targetRotation = Quaternion(0, 0, 0, 0);
        lf.six[i] = j;
      } else if (p.joint == Kind::Hinge) {
        auto* h = go->AddComponent<HingeJoint>();
        h->connectedBody = lf.bodies[p.parent];
        h->anchor = p.anchor;
        h->axis = p.axis;
        h->useSpring = true;
        h->spring = {p.spring, 0, 0};
        lf.hinge[i] = h;
        // Each leg also carries a six-axis joint as a hip damper (damping only, nothing held).
        auto* d = go->AddComponent<ConfigurableJoint>();
        d->connectedBody = lf.bodies[p.parent];
        d->anchor = p.anchor;
        // Spring 0 with damping 5 resists relative turning without pulling towards any pose. The
        // hinge spring itself has no damping, so this joint supplies it.
        d->angularXDrive = d->angularYZDrive = JointDrive{0, 5, kMaxDriveForce};
        lf.hipDamper[i] = d;
      }
    }
    // The driver receives a copy, so this has to come after all the parts and joints have been
    // filled in.
    driver->fighters.push_back(lf);
  }
}

// ---- bare Bullet --------------------------------------------------------------------------------
// The same angular speed limit as the layer's, applied after the solver.
class BareWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

 protected:
  // Bullet calls this after solving and before moving the bodies, so scaling the velocity here
  // stops excess spin gained in the solver from becoming rotation. At 10 rad/s with a limit of 7
  // the vector is scaled by 0.7 and keeps its direction.
  void integrateTransforms(btScalar timeStep) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* b = m_nonStaticRigidBodies[i];
      // AddBody stores the limit in the user index, which is an integer, so only whole rad/s can
      // be expressed.
      const btScalar limit = static_cast<btScalar>(b->getUserIndex());  // rad/s
      const btVector3 w = b->getAngularVelocity();
      const btScalar len = w.length();
      if (len > limit && len > 0) b->setAngularVelocity(w * (limit / len));
    }
    btDiscreteDynamicsWorld::integrateTransforms(timeStep);
  }
};

// The member order matters. The world keeps pointers to the four objects declared before it, so
// they must outlive it. Joints are declared after bodies and bodies after shapes, so destruction
// runs joints, bodies, shapes, and nothing is freed while a later member still points to it.
struct Bare {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  BareWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<JointConstraint>> joints;
  // Non-owning pointers by kRig row. The stock flag decides which pair of joint arrays is filled;
  // the other pair stays null.
  struct Fighter {
    btRigidBody* parts[kParts] = {};
    JointConstraint* six[kParts] = {};
    JointConstraint* hinge[kParts] = {};
    btGeneric6DofSpring2Constraint* stockSix[kParts] = {};
    btGeneric6DofSpring2Constraint* stockHinge[kParts] = {};
  };
  // Bullet's own six-axis constraint instead of ours, for comparison only: its springs are
  // explicit (clamped for stability) and its angular limits Euler-based, so it is not the same
  // physics, only a sense of what Bullet's own joints cost.
  bool stock = false;
  std::vector<std::unique_ptr<btTypedConstraint>> stockJoints;
  std::vector<Fighter> fighters;
  // Runs parallel to bodies; the floor's entry is null, which is how Step leaves it out of drag
  // and speed limits.
  std::vector<const Part*> partOf;  // per body
  float time = 0;

  // Creates a body with its box and adds it to the world, which does not take ownership. Mass 0
  // makes a static body, and a null part marks the floor. Bullet boxes take half extents, so the
  // trunk's 0.4 x 0.5 x 0.25 becomes 0.2 x 0.25 x 0.125.
  btRigidBody* AddBody(const Part* p, const Vector3& pos, const Vector3& size, float mass) {
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f));
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shapes.back()->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shapes.back().get(), inertia);
    // With no motion state, Bullet takes the start pose from here. Only the origin is set, so each
    // body starts unrotated.
    info.m_startWorldTransform.setOrigin(btVector3(pos.x, pos.y, pos.z));
    info.m_friction = 0.6f;
    info.m_restitution = 0;
    bodies.push_back(std::make_unique<btRigidBody>(info));
    btRigidBody* b = bodies.back().get();
    // A sleeping body would drop out of the solver and make later steps cheaper; this keeps the
    // load the same throughout.
    b->setActivationState(DISABLE_DEACTIVATION);
    b->setSleepingThresholds(0, 0);
    b->setUserIndex(p && p->arm ? 50 : 7);
    world.addRigidBody(b);
    partOf.push_back(p);
    return b;
  }

  explicit Bare(bool useStock = false) : stock(useStock) {
    world.setGravity(btVector3(0, -9.81f, 0));
    // The world's count covers contacts too. A joint with an override of 7 sits out the remaining
    // nine of the 16 iterations.
    world.getSolverInfo().m_numIterations = 16;
    AddBody(nullptr, {0, -0.5f, 0}, {40, 1, 40}, 0);
    for (int f = 0; f < kFighters; ++f) {
      Fighter bf;
      for (int i = 0; i < kParts; ++i) {
        const Part& p = kRig[i];
        btRigidBody* b = AddBody(&p, FighterOrigin(f) + p.position, p.size, p.mass);
        bf.parts[i] = b;
        if (p.joint == Kind::None) continue;
        btRigidBody* parent = bf.parts[p.parent];
        // Joint frame from the axis, as the layer makes it; rest pose = the start pose.
        btVector3 x(p.axis.x, p.axis.y, p.axis.z);
        x.normalize();
        btVector3 y(0, 1, 0);
        // An axis within about 26 degrees of y would leave too little of y after the projection
        // below, or nothing at all, so z serves as the helper instead.
        if (std::abs(x.y()) >= 0.9f) y = btVector3(0, 0, 1);
        y = (y - x * x.dot(y)).normalized();
        const btVector3 z = x.cross(y);
        // The constructor takes values row by row, so x, y and z end up as the columns. The axis
        // (1, 0, 0) gives the identity.
        btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
        // The anchor can be added without rotating it only because the bodies start unrotated. For
        // a leg it gives a hip height of 0.4 + 0.4 = 0.8.
        const btVector3 anchorWorld = b->getCenterOfMassPosition() + btVector3(p.anchor.x, p.anchor.y, p.anchor.z);
        const btTransform frameWorld(basis, anchorWorld);
        JointSolveSettings s;
        // One world frame expressed in both bodies, so the joint starts with no error. For the
        // left leg the origin is (0, 0.4, 0) in the leg and (-0.12, -0.2, 0) in the trunk.
        s.frameA = b->getCenterOfMassTransform().inverse() * frameWorld;
        s.frameB = parent->getCenterOfMassTransform().inverse() * frameWorld;
        s.step = kDt;
        // The more demanding end decides: an upper arm (16) on the chest (7) is solved with 16.
        const int iterations = std::max(Iterations(p), Iterations(kRig[p.parent]));
        auto add = [&](const JointSolveSettings& js) {
          joints.push_back(std::make_unique<JointConstraint>(*b, *parent, js));
          joints.back()->setOverrideNumSolverIterations(iterations);
          joints.back()->AddToWorld(world, true);
          return joints.back().get();
        };
        if (stock) {
          auto addStock = [&](btVector3 lo, btVector3 hi, const btScalar* springs, const btScalar* dampers,
                              bool linearFree) {
            auto c = std::make_unique<btGeneric6DofSpring2Constraint>(*b, *parent, s.frameA, s.frameB);
            // In this constraint a lower limit above the upper one frees an axis, and equal limits
            // lock it.
            c->setLinearLowerLimit(linearFree ? btVector3(1, 1, 1) : btVector3(0, 0, 0));
            c->setLinearUpperLimit(linearFree ? btVector3(-1, -1, -1) : btVector3(0, 0, 0));
            c->setAngularLowerLimit(lo);
            c->setAngularUpperLimit(hi);
            for (int k = 0; k < 3; ++k) {
              if (springs[k] <= 0 && dampers[k] <= 0) continue;
              // Indices 0 to 2 are the linear axes and 3 to 5 the angular ones, hence the offset.
              c->enableSpring(3 + k, true);
              c->setStiffness(3 + k, springs[k]);
              c->setDamping(3 + k, dampers[k]);
              c->setEquilibriumPoint(3 + k, 0);
            }
            c->setOverrideNumSolverIterations(iterations);
            // The flag turns off collisions between the two linked bodies, whose boxes may touch
            // or overlap at the joint. The world keeps only a raw pointer; stockJoints becomes the
            // owner on the next line.
            world.addConstraint(c.get(), true);
            stockJoints.push_back(std::move(c));
            return static_cast<btGeneric6DofSpring2Constraint*>(stockJoints.back().get());
          };
          const btScalar r = Math::kDeg2Rad;
          if (p.joint == Kind::SixAxis) {
            const btScalar k[3] = {p.spring, p.spring, p.spring}, c[3] = {0, 0, 0};
            // The middle Euler angle is only defined up to 90 degrees either way, so wider limits
            // are cut to 89: the head's 100 and the upper arm's 150 both become 89, while the
            // chest's 30 stays.
            bf.stockSix[i] = addStock(btVector3(p.lowX * r, -std::min(p.limY, 89.f) * r, -p.limZ * r),
                                      btVector3(p.highX * r, std::min(p.limY, 89.f) * r, p.limZ * r), k, c, false);
          } else {
            const btScalar k[3] = {p.spring, 0, 0}, c[3] = {0, 0, 0}, none[3] = {0, 0, 0}, damp[3] = {5, 5, 5};
            // Only x has lower above upper, so the leg turns about x while y and z stay locked.
            bf.stockHinge[i] = addStock(btVector3(1, 0, 0), btVector3(-1, 0, 0), k, c, false);
            // The hip damper: every axis free, with damping 5 on the three angular ones. The
            // result is dropped because Step never retargets it.
            addStock(btVector3(1, 1, 1), btVector3(-1, -1, -1), none, damp, true);
          }
          continue;
        }
        if (p.joint == Kind::SixAxis) {
          for (auto& a : s.angular) a = JointAxisMotion::Limited;
          s.lowTwist = p.lowX * Math::kDeg2Rad;
          s.highTwist = p.highX * Math::kDeg2Rad;
          s.swingLimitY = p.limY * Math::kDeg2Rad;
          s.swingLimitZ = p.limZ * Math::kDeg2Rad;
          for (auto& d : s.drive) d = JointRowDrive{p.spring, 0, kMaxDriveForce};
          s.maxAngularSpeed = p.arm ? 50 : 7;
          bf.six[i] = add(s);
        } else {
          // The hinge and the damper below each start from a copy of s, so they share frames, step
          // and bodies but not each other's changes.
          JointSolveSettings h = s;
          h.angular[0] = JointAxisMotion::Free;
          h.angular[1] = h.angular[2] = JointAxisMotion::Locked;
          h.drive[0] = JointRowDrive{p.spring, 0, SIMD_INFINITY};
          h.maxAngularSpeed = 7;
          bf.hinge[i] = add(h);
          JointSolveSettings d = s;
          for (auto& l : d.linear) l = JointAxisMotion::Free;
          for (auto& dr : d.drive) dr = JointRowDrive{0, 5, kMaxDriveForce};
          d.maxAngularSpeed = 7;
          add(d);
        }
      }
      fighters.push_back(bf);
    }
  }

  // One step in a fixed order: torque and targets from the current state, then drag and the speed
  // limit, then the simulation. The torque has to be applied anew each time because Bullet clears
  // forces at the end of stepSimulation.
  void Step() {
    time += kDt;
    for (int f = 0; f < kFighters; ++f) {
      Fighter& bf = fighters[static_cast<size_t>(f)];
      btRigidBody* trunk = bf.parts[kBody];
      // Column 1 of the basis is the trunk's own y axis in world space.
      const btVector3 upBt = trunk->getWorldTransform().getBasis().getColumn(1);
      const btVector3 w = trunk->getAngularVelocity();
      const Vector3 tq = UprightTorque(Vector3(upBt.x(), upBt.y(), upBt.z()), Vector3(w.x(), w.y(), w.z()));
      trunk->applyTorque(btVector3(tq.x, tq.y, tq.z));
      for (int i = 0; i < kParts; ++i) {
        if (stock) {
          if (kRig[i].arm) {
            const Quaternion q = Math::Normalized(ArmTarget(i, f, time));
            btScalar x, y, z;
            // Negating x, y and z inverts the rotation, which holds only for a unit quaternion,
            // hence the normalising above. The outputs come in the order z, y, x and then go to
            // axes 3, 4 and 5 as x, y, z.
            btMatrix3x3(btQuaternion(-q.x, -q.y, -q.z, q.w)).getEulerZYX(z, y, x);
            bf.stockSix[i]->setEquilibriumPoint(3, x);
            bf.stockSix[i]->setEquilibriumPoint(4, y);
            bf.stockSix[i]->setEquilibriumPoint(5, z);
          }
          if (bf.stockHinge[i]) bf.stockHinge[i]->setEquilibriumPoint(3, LegTarget(i, time) * Math::kDeg2Rad);
          continue;
        }
        if (kRig[i].arm) {
          const Quaternion q = Math::Normalized(ArmTarget(i, f, time));
          bf.six[i]->settings.target = btQuaternion(-q.x, -q.y, -q.z, q.w);
        }
        if (bf.hinge[i]) {
          const btScalar half = LegTarget(i, time) * Math::kDeg2Rad * 0.5f;
          // A turn about the joint's x axis, built from the half angle: 30 degrees gives (0.259,
          // 0, 0, 0.966).
          bf.hinge[i]->settings.target = btQuaternion(std::sin(half), 0, 0, std::cos(half));
        }
      }
    }
    // Our drag formula and the speed limit before the step, as the layer does.
    for (size_t i = 0; i < bodies.size(); ++i) {
      const Part* p = partOf[i];
      if (!p) continue;
      btRigidBody* b = bodies[i].get();
      // The trunk's drag of 2 leaves 1 - 2 * 0.02 = 0.96 of its speed per step. The floor of 0
      // keeps a very large drag from reversing the motion.
      b->setLinearVelocity(b->getLinearVelocity() * std::max(0.f, 1 - p->drag * kDt));
      btVector3 w = b->getAngularVelocity() * std::max(0.f, 1 - p->angularDrag * kDt);
      const btScalar limit = static_cast<btScalar>(b->getUserIndex());
      if (w.length() > limit) w *= limit / w.length();
      b->setAngularVelocity(w);
    }
    // With 0 substeps Bullet takes exactly one step of the given length, with no accumulator or
    // interpolation, so each call costs one step.
    world.stepSimulation(kDt, 0, kDt);
  }

  // The bodies and joints are destroyed before the world, so they must leave it here while it is
  // still alive. Constraints go first because they refer to the bodies.
  ~Bare() {
    for (auto& j : joints) j->RemoveFromWorld(world);
    for (auto& j : stockJoints) world.removeConstraint(j.get());
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
};

// ---- measurements -------------------------------------------------------------------------------
using Clock = std::chrono::steady_clock;

struct Episode {
  double stepNs = 0;
  float trunkHeight = 0;  // mean trunk height at the end: both runs carry the same load
  int joints = 0;         // joints in the world at the end
};

// Sets the engine up on first use only. The flag is never reset, so no layer episode may follow
// the Engine::Shutdown at the end of main.
void EnsureEngine() {
  static bool initialized = false;
  if (initialized) return;
  Engine::Init({true, 1, ""});
  Debug::SetEcho(false);
  SceneManager::Register("SandboxBenchPhysics", BuildLayerScene);
  initialized = true;
}

// One episode through the engine: a fresh scene, its first frame (Start, joints connect at the
// built pose) untimed, then kStepsPerEpisode frames of one fixed step each.
Episode LayerEpisode() {
  EnsureEngine();
  SceneManager::LoadSceneNow("SandboxBenchPhysics");
  Engine::Frame(kDt);
  const auto t0 = Clock::now();
  for (int i = 0; i < kStepsPerEpisode; ++i) Engine::Frame(kDt);
  Episode e;
  e.stepNs = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kStepsPerEpisode;
  // The heights and joint counts are gathered after the clock has been read, so they add nothing
  // to the step cost.
  if (auto* driver = FindObjectOfType<BenchDriver>()) {
    for (const LayerFighter& lf : driver->fighters) {
      e.trunkHeight += lf.bodies[kBody]->transform()->position().y / kFighters;
      for (int i = 0; i < kParts; ++i)
        for (JointBase* j : {static_cast<JointBase*>(lf.six[i]), static_cast<JointBase*>(lf.hipDamper[i]),
                             static_cast<JointBase*>(lf.hinge[i])})
          e.joints += j && j->isConnected();
    }
  }
  return e;
}

Episode BareEpisode(bool stock = false) {
  auto bare = std::make_unique<Bare>(stock);
  // One untimed step, to match the untimed first frame of the layer's episode.
  bare->Step();
  const auto t0 = Clock::now();
  for (int i = 0; i < kStepsPerEpisode; ++i) bare->Step();
  Episode e;
  e.stepNs = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kStepsPerEpisode;
  for (const auto& f : bare->fighters) e.trunkHeight += f.parts[kBody]->getCenterOfMassPosition().y() / kFighters;
  // Twelve per fighter, 48 in all: eight six-axis joints, two hinges and two hip dampers. The
  // layer's count should agree if the loads are alike.
  e.joints = bare->world.getNumConstraints();
  return e;
}

void BM_LayerStep(benchmark::State& state) {
  double best = 1e300;
  for (auto _ : state) {
    const Episode e = LayerEpisode();
    // Manual time is in seconds. It carries the mean step alone, so building the scene or world is
    // left out.
    state.SetIterationTime(e.stepNs * 1e-9);
    best = std::min(best, e.stepNs);
  }
  state.counters["best_step_us"] = best / 1000;
}

void BM_BareStep(benchmark::State& state) {
  double best = 1e300;
  for (auto _ : state) {
    const Episode e = BareEpisode();
    state.SetIterationTime(e.stepNs * 1e-9);
    best = std::min(best, e.stepNs);
  }
  state.counters["best_step_us"] = best / 1000;
}

void BM_BareStockJointsStep(benchmark::State& state) {
  double best = 1e300;
  for (auto _ : state) {
    const Episode e = BareEpisode(true);
    state.SetIterationTime(e.stepNs * 1e-9);
    best = std::min(best, e.stepNs);
  }
  state.counters["best_step_us"] = best / 1000;
}

// Times reported per physics step (one episode's mean).
BENCHMARK(BM_BareStockJointsStep)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(8);
BENCHMARK(BM_BareStep)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(8);
BENCHMARK(BM_LayerStep)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The ratio from episodes run in pairs, back to back, so that the machine's load at the
  // time hits both alike; the median of the pairs' ratios.
  constexpr int kPairs = 21;
  std::vector<double> ratios;
  // Overwritten by each pair, so the joint counts and heights printed at the end come from the
  // last one.
  Episode layer, bare;
  double layerBest = 1e300, bareBest = 1e300;
  for (int i = 0; i < kPairs; ++i) {
    // Alternating which run goes first keeps any effect of the order from always favouring the
    // same side.
    if (i % 2) {
      layer = LayerEpisode();
      bare = BareEpisode();
    } else {
      bare = BareEpisode();
      layer = LayerEpisode();
    }
    ratios.push_back(layer.stepNs / bare.stepNs);
    layerBest = std::min(layerBest, layer.stepNs);
    bareBest = std::min(bareBest, bare.stepNs);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("same load: %d / %d joints in the world, mean trunk height at the end %.3f / %.3f m\n", layer.joints,
              bare.joints, layer.trunkHeight, bare.trunkHeight);
  std::printf("step cost: layer %.1f us, bare %.1f us (best of %d episodes of %d steps each)\n", layerBest / 1000,
              bareBest / 1000, kPairs, kStepsPerEpisode);
  // The middle of the 21 sorted ratios, index 10, with ten on either side. It need not equal the
  // quotient of the two best times printed above, which may come from different pairs.
  std::printf("layer/bare step cost ratio: %.3f\n", ratios[ratios.size() / 2]);
  Engine::Shutdown();
  return 0;
}

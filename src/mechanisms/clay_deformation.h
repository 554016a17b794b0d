#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/component.h"

class Mesh;
class MeshCollider;
class MeshFilter;
class Rigidbody;

// Soft clay: a hard enough impact starts a 2 s vertex simulation that pushes the mesh away from
// the impact centre while damped springs pull it back to rest; what is left when it stops stays.
// While idle nothing is computed. Needs a MeshFilter, a MeshCollider and a Rigidbody beside it.
class ClayDeformation : public Component {
 public:
  std::shared_ptr<Mesh> targetMesh;  // this prop's own copy, taken at start
  Ref<MeshFilter> targetMeshFilter;
  Ref<MeshCollider> meshCollider;
  Ref<Rigidbody> rigidbodys;
  float skewing = -0.1f;  // shift of the impact centre along the contact normal (local units)
  float bounce = 60;      // spring stiffness, per second squared
  float damping = 17;     // per second
  float minForce = 3;     // minimum speed sum x mass
  float minSpeed = 5;     // minimum speed sum
  float scope = 5;        // squared local distance from the impact centre that takes part
  float force = 0;        // push of the current impact
  float collisionForce = 0;  // of the last contact, kept even when too weak
  float mass = 0;
  std::int32_t verticesCount = 0;
  Vector3 point{0};  // impact centre, mesh local space
  std::vector<Vector3> originalVertices;
  std::vector<Vector3> displacedVertices;
  std::vector<Vector3> vertexVelocities;
  bool ifStop = false;  // true while the simulation runs
  // Every impact that started the simulation, in order: its centre (mesh local) and push. A
  // room sends them on, and its clients replay them with Step.
  struct Dent {
    Vector3 point{0};
    float force = 0;
  };
  std::vector<Dent> dents;
  static constexpr float kWindowSeconds = 2;  // an impact's simulation runs this long

  void Start() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const Collision& collision) override;

  void Stop() { ifStop = false; }
  // One step of the running simulation over dt (what FixedUpdate does while it runs).
  void Step(float dt) {
    Deformation(dt);
    ComputationSpeed(dt);
  }
  // Springs, damping and integration over one step of dt; then the mesh and collider follow.
  void Deformation(float dt);
  // The impact push over one step of dt; it moves vertices in the next Deformation.
  void ComputationSpeed(float dt);
  // Gives the collider the current mesh as its shape.
  void ImpactorDeformation();
};

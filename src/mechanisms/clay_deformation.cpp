/*
 * Dents a mesh by simulating its vertices for a short window after an impact. OnCollisionEnter
 * judges the contact, sets the shared centre and push and opens the window; FixedUpdate then steps
 * until the invoked Stop closes it. Each step moves the vertices and updates the collider first,
 * then adds the push to the velocities for the next step.
 */
#include "mechanisms/clay_deformation.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/mesh_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/time.h"

void ClayDeformation::Start() {
  targetMeshFilter = GetComponent<MeshFilter>();
  meshCollider = GetComponent<MeshCollider>();
  rigidbodys = GetComponent<Rigidbody>();
  if (MeshFilter* filter = targetMeshFilter.Get(); filter && filter->mesh()) {
    // mesh() made the filter's own copy; props sharing the asset stay as they are.
    targetMesh = filter->sharedMesh;
    originalVertices = targetMesh->vertices();
    displacedVertices = originalVertices;
  }
  verticesCount = static_cast<std::int32_t>(originalVertices.size());
  vertexVelocities.assign(originalVertices.size(), Vector3(0));
  if (rigidbodys) mass = rigidbodys->mass;
}

void ClayDeformation::FixedUpdate() {
  if (ifStop) Step(Time::deltaTime);
}

void ClayDeformation::Deformation(float dt) {
  const size_t n = std::min(displacedVertices.size(), std::min(originalVertices.size(), vertexVelocities.size()));
  for (size_t i = 0; i < n; ++i) {
    const Vector3 d = displacedVertices[i] - point;
    // Vertices out of range skip the springs too, so they keep their displacement and velocity. A
    // scope of 5 is a radius of about 2.24 units.
    if (Math::SqrMagnitude(d) > scope) continue;
    Vector3 v = vertexVelocities[i] - (displacedVertices[i] - originalVertices[i]) * bounce * dt;
    // With damping 17 and a dt of 0.02 this keeps 0.66 of the velocity; the factor is positive
    // only while damping * dt is below 1.
    v *= 1 - damping * dt;
    vertexVelocities[i] = v;
    displacedVertices[i] += v * dt;
  }
  if (!targetMesh) return;
  targetMesh->SetVertices(displacedVertices);
  targetMesh->RecalculateNormals();
  ImpactorDeformation();
}

void ClayDeformation::ComputationSpeed(float dt) {
  const size_t n = std::min(displacedVertices.size(), vertexVelocities.size());
  for (size_t i = 0; i < n; ++i) {
    const Vector3 d = displacedVertices[i] - point;
    const float s = Math::SqrMagnitude(d);
    if (s > scope) continue;
    // The + 1 keeps the divisor from reaching zero near the centre; at s = 4 the push is a fifth.
    vertexVelocities[i] += Math::Normalize(d) * (dt * force / (s + 1));
  }
}

void ClayDeformation::ImpactorDeformation() {
  if (MeshCollider* c = meshCollider.Get(); c && targetMesh) c->SetMesh(targetMesh->data());
}

void ClayDeformation::OnCollisionEnter(const Collision& collision) {
  const Vector3 r = collision.relativeVelocity;
  // The sum of the components, not the length: what the props were tuned with.
  const float a = (std::abs(r.x) + std::abs(r.y)) + std::abs(r.z);
  // A velocity of (3, -4, 0) gives a = 7; with mass 0.5 the force is 3.5, which passes the default
  // limits.
  collisionForce = a * mass;
  if (collisionForce < minForce || a < minSpeed) return;
  // Without a point there is no centre; the running window (if any) keeps its end.
  if (collision.contacts.empty()) return;
  // A Stop still pending from an earlier impact would cut the new window short.
  CancelInvoke("Stop");
  force = collisionForce;
  const ContactPoint& contact = collision.contacts.front();
  Transform* frame = targetMeshFilter ? targetMeshFilter->transform() : transform();
  point = frame->InverseTransformPoint(contact.point) + frame->InverseTransformDirection(contact.normal) * skewing;
  ifStop = true;
  dents.push_back({point, force});
  Invoke("Stop", kWindowSeconds, [this] { Stop(); });
}

/*
 * Cuts an object's mesh along world-space planes and turns the parts into separate physics
 * objects. Split brings each plane into mesh space, passes the growing list of parts through
 * SplitByPlane, and returns before changing the object if fewer than two parts result. Otherwise
 * it records the body's motion and each part's volume and centroid, then reuses this object for
 * the first part and builds new ones for the rest. The helpers supply the collider, the hull
 * points and the body settings; SendSplit runs Split on a target's enabled components.
 */
#include "platform/mesh/splittable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>

#include "platform/debug.h"
#include "platform/mesh/mesh_cut.h"
#include "platform/mesh/uv_mapping.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene.h"

namespace {

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// This object's collision shape becomes the piece's hull; other collider kinds no longer fit it.
MeshCollider* HullCollider(GameObject* go) {
  MeshCollider* hull = nullptr;
  for (Collider* c : go->GetComponents<Collider>()) {
    // The first non-trigger MeshCollider is kept for reuse. Triggers stay untouched, and the other
    // solid colliders are removed.
    if (!hull && !c->isTrigger) hull = dynamic_cast<MeshCollider*>(c);
    if (c == hull || c->isTrigger) continue;
    c->SetEnabled(false);
    Destroy(c);
  }
  if (!hull) hull = go->AddComponent<MeshCollider>();
  hull->convex = true;
  return hull;
}

// The points the piece's hull is built from. Each corner once (a cut piece repeats positions
// along seams and cap outlines); a rounded piece with more than maxPoints corners is reduced to
// its outermost points along maxPoints evenly spread directions, since building a hull costs
// far more than the collision detail is worth.
std::vector<Vector3> HullPoints(const MeshData& mesh, int maxPoints) {
  // Hashes the raw float bits, so positions merge only when exactly equal; nearly equal corners
  // stay separate.
  struct Key {
    size_t operator()(const Vector3& p) const {
      const Vector3 q = p + Vector3(0.f);  // -0 and +0 are one position
      uint32_t b[3];
      std::memcpy(b, &q, sizeof b);
      return (b[0] * 73856093u) ^ (b[1] * 19349663u) ^ (b[2] * 83492791u);
    }
  };
  std::unordered_set<Vector3, Key> seen;
  std::vector<Vector3> unique;
  unique.reserve(mesh.positions.size());
  for (const Vector3& p : mesh.positions)
    if (seen.insert(p).second) unique.push_back(p);
  // A limit below 8 turns the reduction off and returns every distinct corner.
  if (maxPoints < 8 || static_cast<int>(unique.size()) <= maxPoints) return unique;

  Vector3 centre(0);
  for (const Vector3& p : unique) centre += p;
  centre /= static_cast<float>(unique.size());
  std::unordered_set<size_t> picked;
  std::vector<Vector3> out;
  const float golden = 2.39996323f;  // radians between successive directions on the spiral
  for (int k = 0; k < maxPoints; ++k) {
    // Equal steps in y give each direction an equal share of the sphere. With maxPoints 64, y runs
    // from 0.984375 down to -0.984375.
    const float y = 1 - 2 * (k + 0.5f) / maxPoints;
    const float r = std::sqrt(std::max(0.f, 1 - y * y));
    const Vector3 dir(r * std::cos(golden * k), y, r * std::sin(golden * k));
    size_t best = 0;
    float bestDot = -std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < unique.size(); ++i) {
      const float d = glm::dot(unique[i] - centre, dir);
      if (d > bestDot) {
        bestDot = d;
        best = i;
      }
    }
    // One corner can be the farthest along several directions, so the result may hold fewer than
    // maxPoints points.
    if (picked.insert(best).second) out.push_back(unique[best]);
  }
  return out;
}

// Mass, centre of mass and velocities are left out because Split sets them for each piece.
void CopyBody(const Rigidbody& from, Rigidbody& to) {
  to.drag = from.drag;
  to.angularDrag = from.angularDrag;
  to.useGravity = from.useGravity;
  to.isKinematic = from.isKinematic;
  to.solverIterations = from.solverIterations;
  to.solverVelocityIterations = from.solverVelocityIterations;
  to.maxAngularVelocity = from.maxAngularVelocity;
}

}  // namespace

std::vector<GameObject*> Splittable::Split(const std::vector<CutPlane>& planes) {
  GameObject* self = gameObject();
  MeshFilter* filter = GetComponent<MeshFilter>();
  if (!filter || !filter->sharedMesh) {
    Debug::Log("Splittable: " + self->name + " has no mesh to cut");
    return {};
  }
  Transform* t = transform();
  const Matrix4 toWorld = t->localToWorldMatrix();
  const glm::mat3 linear(toWorld);
  // Factor from mesh volume to world volume: a scale of (2, 2, 2) gives 8, so a local volume of
  // 0.001 counts as 0.008.
  const float scaleVolume = std::abs(glm::determinant(linear));
  // Written as a negated test so that a NaN determinant is refused too. Past this point the matrix
  // can be inverted.
  if (!(scaleVolume > 1e-12f)) {
    Debug::Log("Splittable: " + self->name + " is scaled flat and cannot be cut");
    return {};
  }
  const Matrix4 toLocal = glm::inverse(toWorld);
  const UvMapping* mapping = GetComponent<UvMapping>();
  const UvMapper capUv = mapping ? mapping->Mapper(toWorld) : UvMapper{};

  // Works on a copy of the mesh data, so other users of the shared mesh are unaffected.
  std::vector<MeshData> pieces{filter->sharedMesh->data()};
  for (const CutPlane& plane : planes) {
    if (!Finite(plane.point) || !Finite(plane.normal) || Math::SqrMagnitude(plane.normal) < 1e-12f) {
      Debug::Log("Splittable: a cut plane needs a finite point and a non-zero normal; ignored");
      continue;
    }
    const Vector3 point(toLocal * Vector4(plane.point, 1));
    // Planes map to local space by the transpose of the linear part (scale may be uneven).
    const Vector3 normal = Math::Normalize(glm::transpose(linear) * plane.normal);
    std::vector<MeshData> next;
    next.reserve(pieces.size() * 2);
    for (MeshData& piece : pieces) {
      auto cut = SplitByPlane(piece, point, normal, capUv);
      // Both halves must reach the minimum in world units. Otherwise this piece stays whole for
      // this plane, though later planes may still cut it.
      if (cut && Volume(cut->first) * scaleVolume >= minPieceVolume &&
          Volume(cut->second) * scaleVolume >= minPieceVolume) {
        next.push_back(std::move(cut->first));
        next.push_back(std::move(cut->second));
      } else {
        next.push_back(std::move(piece));
      }
    }
    pieces = std::move(next);
  }
  // Nothing on the object has been changed yet, so a request that cuts nothing leaves it as it
  // was.
  if (pieces.size() < 2) return {};

  // Where everything is before this object moves to become the first piece.
  Rigidbody* body = GetComponent<Rigidbody>();
  const float totalMass = body ? body->mass : 1.f;
  const Vector3 velocity = body ? body->velocity() : Vector3(0);
  const Vector3 spin = body ? body->angularVelocity() : Vector3(0);
  const Vector3 centre = body ? body->worldCenterOfMass() : t->position();
  const Quaternion rotation = t->rotation();
  std::vector<float> volumes;
  std::vector<Vector3> centroids;
  float totalVolume = 0;
  for (MeshData& piece : pieces) {
    volumes.push_back(Volume(piece));
    totalVolume += volumes.back();
    // Recentre shifts the vertices by the old local centroid; placing the transform at that
    // point's world position cancels the shift, so the piece does not jump.
    centroids.push_back(Vector3(toWorld * Vector4(Recentre(piece), 1)));
  }
  MeshRenderer* renderer = GetComponent<MeshRenderer>();

  std::vector<GameObject*> made;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The first piece reuses this object. Its transform and mass are overwritten in the first
    // pass, so later passes rely on the values saved above.
    GameObject* piece = self;
    if (i > 0) {
      piece = NewGameObject(self->name, t->parent());
      piece->tag = self->tag;
      piece->SetLayer(self->layer());
      piece->transform()->SetLocalScale(t->localScale());
    }
    piece->transform()->SetPositionAndRotation(centroids[i], rotation);

    // A body of mass 10 cut into volumes 3 and 1 gives masses 7.5 and 2.5. Without any volume the
    // mass is shared equally.
    const float pieceMass = totalVolume > 0 ? totalMass * volumes[i] / totalVolume : totalMass / pieces.size();
    MeshCollider* hull = HullCollider(piece);
    // Must come before the mesh is created below, which moves the piece's data away.
    hull->SetMesh(HullPoints(pieces[i], maxHullPoints), {});
    auto* pieceFilter = i > 0 ? piece->AddComponent<MeshFilter>() : filter;
    pieceFilter->SetMesh(Mesh::Create(std::move(pieces[i]), self->name));
    MeshRenderer* pieceRenderer = piece->GetComponent<MeshRenderer>();
    if (!pieceRenderer) {
      pieceRenderer = piece->AddComponent<MeshRenderer>();
      if (renderer) {
        pieceRenderer->sharedMaterials = renderer->sharedMaterials;
        pieceRenderer->castShadows = renderer->castShadows;
        pieceRenderer->receiveShadows = renderer->receiveShadows;
      }
    }
    Rigidbody* pieceBody = piece->GetComponent<Rigidbody>();
    if (!pieceBody) {
      pieceBody = piece->AddComponent<Rigidbody>();
      if (body) CopyBody(*body, *pieceBody);
    }
    pieceBody->mass = pieceMass;
    pieceBody->SetCenterOfMass(Vector3(0));  // the recentred mesh has its centroid there
    const Vector3 away = Math::Normalize(centroids[i] - centre) * separationSpeed;
    // Each piece takes the velocity its centroid had on the turning whole: spin (0, 2, 0) at
    // offset (1, 0, 0) adds (0, 0, -2). The separation speed comes on top.
    pieceBody->SetVelocity(velocity + glm::cross(spin, centroids[i] - centre) + away);
    pieceBody->SetAngularVelocity(spin);

    if (i > 0) {
      auto* copy = piece->AddComponent<Splittable>();
      copy->minPieceVolume = minPieceVolume;
      copy->separationSpeed = separationSpeed;
      copy->maxHullPoints = maxHullPoints;
      copy->onPiece = onPiece;
      if (mapping) mapping->CopyTo(piece);
      // Runs last, when the piece already has its mesh, body and mapping. This object, the first
      // piece, gets no call.
      if (onPiece) onPiece(piece, self);
    }
    made.push_back(piece);
  }
  return made;
}

// Inactive targets are skipped as well. The returned pieces are dropped, so callers learn of new
// ones through onPiece.
void Splittable::SendSplit(GameObject* target, const std::vector<CutPlane>& planes) {
  if (!target || !target->IsAlive() || !target->activeInHierarchy()) return;
  for (Splittable* s : target->GetComponents<Splittable>())
    if (s->enabled()) s->Split(planes);
}

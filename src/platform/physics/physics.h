#pragma once
#include <limits>
#include <vector>

#include "platform/math.h"

class Collider;
class Rigidbody;
class GameObject;

struct RaycastHit {
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;  // the collider's body, if any
  GameObject* gameObject = nullptr;  // the collider's own object
  Vector3 point{0};
  Vector3 normal{0};
  float distance = 0;
};

// Scene queries on the active scene's world and the layer collision matrix (process-wide).
class Physics {
 public:
  static constexpr int kAllLayers = -1;
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // Layers a and b stop (ignore true) or start colliding; takes effect at the next step.
  // Out-of-range layers are logged and ignored.
  static void IgnoreLayerCollision(int a, int b, bool ignore = true);
  static bool GetIgnoreLayerCollision(int a, int b);
  // Back to the default matrix: everything collides except layer 11 with itself. Layer 11 holds
  // knocked-down fighters' parts: they still lie on the floor and are hit by everything else,
  // but do not collide with each other, so a fallen rig's overlapping limbs do not burst apart.
  static void ResetLayerCollisionMatrix();
  static bool LayersCollide(int a, int b) { return !GetIgnoreLayerCollision(a, b); }

  // First hit along the ray. direction need not be normalised; a zero direction hits nothing.
  static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, RaycastHit& hit,
                      int layerMask = kAllLayers, bool includeTriggers = false);
  static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit);
  // Colliders overlapping the sphere (each once).
  static std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int layerMask = kAllLayers,
                                              bool includeTriggers = false);
};

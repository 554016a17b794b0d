#pragma once
#include <functional>
#include <vector>

#include "platform/component.h"

// A cutting plane in world space.
struct CutPlane {
  Vector3 normal{0, 1, 0};  // need not be unit length; zero is refused
  Vector3 point{0};
};

// Lets an object be cut in pieces. The object needs a MeshFilter with a closed mesh; each cut
// leaves this object as one piece and makes the others as new objects, every piece with its
// own MeshRenderer, a convex MeshCollider and a Rigidbody whose mass is the object's mass shared
// by volume. Pieces carry a copy of this component and of the UvMapping, so they can be cut
// again; the cut faces get their texture coordinates from that mapping.
class Splittable : public Component {
 public:
  // A cut that would leave a piece smaller than this (cubic metres) is not made.
  float minPieceVolume = 1e-5f;
  // The pieces of one request start moving apart at this speed (m/s), so their hulls do not
  // stick together along the cut.
  float separationSpeed = 0.2f;
  // A piece's convex hull is built from at most this many of its outermost points (a rounded
  // piece has hundreds; the hull then costs milliseconds to build for little gain).
  int maxHullPoints = 64;
  // Called for every new piece once it is complete (piece, the object it was cut from): game
  // code adds its own components here. Copied to the pieces.
  std::function<void(GameObject* piece, GameObject* from)> onPiece;

  // Cuts along each plane in turn: every piece the earlier planes made is cut by the next.
  // Returns the pieces, this object first; empty when no plane cut anything.
  std::vector<GameObject*> Split(const std::vector<CutPlane>& planes);

  // The "Split" request: every enabled Splittable on target cuts itself along the planes. An
  // object without one (or gone) ignores it.
  static void SendSplit(GameObject* target, const std::vector<CutPlane>& planes);

  bool WantsUpdate() const override { return false; }
};

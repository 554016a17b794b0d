#pragma once
// How a fighter part looks: shape, size and colour as data, for the renderer to draw. Parts carry one
// on their own object; decorations (hats, belts, gloves) are extra child objects with only a Look.
#include "platform/component.h"

enum class LookShape { Box, Sphere, Capsule, Cylinder, Cone };

class Look : public Component {
 public:
  LookShape shape = LookShape::Box;
  Vector3 size{1};  // full extents in metres (capsule/cylinder: diameter, height, diameter)
  Vector3 offset{0};  // centre relative to the object, in its local axes
  Quaternion rotation{1, 0, 0, 0};  // of the shape relative to the object
  Color color;

  // Turns the shape into a drawn mesh on this object (or a child when it already has one).
  void Awake() override;
  Matrix4 ShapeMatrix() const;  // the shape's place in the object's frame
  bool WantsUpdate() const override { return false; }
};

#pragma once
// Proportions, colours and decorations of the six fighter kinds.
#include <vector>

#include "content/look.h"
#include "fighter/role_game.h"

namespace Content {

// A look-only object fixed to one part (hat, belt, gloves, ...).
struct Decoration {
  enum class On { Head, Chest, Body, LeftHand, RightHand, LeftLeg, RightLeg } on = On::Head;
  LookShape shape = LookShape::Box;
  Vector3 size{0.1f};
  Vector3 position{0};  // relative to the part's origin
  Vector3 euler{0};
  Color color;
};

struct KindShape {
  RoleType kind = RoleType::Chef;
  const char* name = "";
  // Metres. Legs hang from the hip; arms from the shoulder.
  float legLength = 0.78f, legRadius = 0.1f, hipHalfWidth = 0.14f;
  Vector3 bodySize{0.44f, 0.38f, 0.28f};
  Vector3 chestSize{0.52f, 0.36f, 0.3f};
  float headRadius = 0.17f;
  float upperArmLength = 0.3f, foreArmLength = 0.28f, armRadius = 0.06f, handRadius = 0.08f;
  Color skin{1.0f, 0.83f, 0.68f};
  Color chestColor, bodyColor, legColor, armColor, handColor;
  std::vector<Decoration> decorations;
};

const KindShape& Kind(RoleType kind);

}  // namespace Content

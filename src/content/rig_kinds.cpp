/*
 * Gives each fighter kind its build as plain data: small functions start from the KindShape
 * defaults, override what sets their kind apart and list its decorations. Kind gathers the results
 * in one shared table and hands out const references. The sizes feed colliders and joint positions
 * as well as looks, so a change here also alters reach and standing height. Decoration positions
 * count from the underside of the head or chest, but from the centre of the trunk, with positive z
 * to the front.
 */
#include "content/rig_kinds.h"

#include <array>

namespace Content {
namespace {
using On = Decoration::On;

KindShape Chef() {
  KindShape k;
  k.kind = RoleType::Chef;
  k.name = "Chef";
  k.bodySize = {0.5f, 0.4f, 0.32f};  // a round belly
  k.chestSize = {0.54f, 0.36f, 0.32f};
  k.chestColor = {0.96f, 0.96f, 0.94f};
  k.bodyColor = {0.96f, 0.96f, 0.94f};
  k.legColor = {0.22f, 0.22f, 0.26f};
  k.armColor = {0.96f, 0.96f, 0.94f};
  k.handColor = k.skin;
  k.decorations = {
      {On::Head, LookShape::Cylinder, {0.3f, 0.3f, 0.3f}, {0, 0.48f, 0}, {0, 0, 0}, {1, 1, 1}},        // toque
      {On::Head, LookShape::Sphere, {0.38f, 0.16f, 0.38f}, {0, 0.66f, 0}, {0, 0, 0}, {1, 1, 1}},       // its puff
      {On::Chest, LookShape::Box, {0.2f, 0.08f, 0.05f}, {0, 0.3f, 0.16f}, {0, 0, 0}, {0.85f, 0.1f, 0.1f}},  // neckerchief
  };
  return k;
}

KindShape Doctor() {
  KindShape k;
  k.kind = RoleType::Doctor;
  k.name = "Doctor";
  k.legLength = 0.84f;  // tall and slim
  k.bodySize = {0.4f, 0.38f, 0.26f};
  k.chestSize = {0.48f, 0.38f, 0.28f};
  k.upperArmLength = 0.32f;
  k.foreArmLength = 0.3f;
  k.chestColor = {0.93f, 0.96f, 1.0f};  // white coat
  k.bodyColor = {0.93f, 0.96f, 1.0f};
  k.legColor = {0.3f, 0.62f, 0.62f};  // scrubs
  k.armColor = {0.93f, 0.96f, 1.0f};
  k.handColor = {0.75f, 0.9f, 1.0f};  // gloves
  // The mirror is turned 90 about x so that its flat side faces forward. The pocket, 0.02 deep and
  // centred at 0.15, starts right at the front face of the chest, at 0.14.
  k.decorations = {
      {On::Head, LookShape::Cylinder, {0.1f, 0.02f, 0.1f}, {0, 0.27f, 0.15f}, {90, 0, 0}, {0.85f, 0.85f, 0.9f}},  // head mirror
      {On::Chest, LookShape::Box, {0.06f, 0.12f, 0.02f}, {-0.14f, 0.2f, 0.15f}, {0, 0, 0}, {0.2f, 0.4f, 0.9f}},  // pocket
  };
  return k;
}

KindShape RecreationalYouth() {
  KindShape k;
  k.kind = RoleType::RecreationalYouth;
  k.name = "RecreationalYouth";
  k.legLength = 0.72f;  // short and quick
  k.bodySize = {0.42f, 0.36f, 0.26f};
  k.chestSize = {0.5f, 0.34f, 0.28f};
  k.headRadius = 0.18f;
  k.chestColor = {1.0f, 0.55f, 0.1f};  // orange hoodie
  k.bodyColor = {0.2f, 0.32f, 0.62f};  // jeans
  k.legColor = {0.2f, 0.32f, 0.62f};
  k.armColor = {1.0f, 0.55f, 0.1f};
  k.handColor = k.skin;
  k.decorations = {
      {On::Head, LookShape::Sphere, {0.37f, 0.2f, 0.37f}, {0, 0.24f, 0}, {0, 0, 0}, {0.9f, 0.15f, 0.15f}},  // cap
      {On::Head, LookShape::Box, {0.22f, 0.02f, 0.16f}, {0, 0.23f, -0.22f}, {0, 0, 0}, {0.9f, 0.15f, 0.15f}},  // visor, worn backwards
  };
  return k;
}

KindShape Boxer() {
  KindShape k;
  k.kind = RoleType::Boxer;
  k.name = "Boxer";
  k.bodySize = {0.44f, 0.38f, 0.28f};
  k.chestSize = {0.6f, 0.38f, 0.32f};  // broad shoulders
  // The radius sizes the hand's collider too, so the gloves also hit with a larger ball than the
  // default 0.08.
  k.handRadius = 0.11f;                // gloves
  k.skin = {0.85f, 0.6f, 0.45f};
  // Copied by value, so skin has to be set before this line and the copies below.
  k.chestColor = k.skin;
  k.bodyColor = {0.8f, 0.1f, 0.1f};  // shorts
  k.legColor = k.skin;
  k.armColor = k.skin;
  k.handColor = {0.85f, 0.08f, 0.08f};
  // The belt is 0.03 wider and deeper than the trunk, so it stands out 15 mm on each side instead
  // of sharing its faces.
  k.decorations = {
      {On::Body, LookShape::Box, {0.47f, 0.1f, 0.31f}, {0, 0.12f, 0}, {0, 0, 0}, {1.0f, 0.8f, 0.1f}},  // champion belt
      {On::Body, LookShape::Box, {0.16f, 0.12f, 0.03f}, {0, 0.12f, 0.16f}, {0, 0, 0}, {1.0f, 0.9f, 0.4f}},  // buckle
  };
  return k;
}

KindShape Ninja() {
  KindShape k;
  k.kind = RoleType::Ninja;
  k.name = "Ninja";
  k.bodySize = {0.38f, 0.38f, 0.24f};  // lean
  k.chestSize = {0.46f, 0.36f, 0.26f};
  k.headRadius = 0.16f;
  k.armRadius = 0.055f;
  const Color black{0.1f, 0.1f, 0.13f};
  // The head is drawn in the skin colour, so this blackens the whole face; the eye slit below puts
  // a strip of skin tone back.
  k.skin = black;
  k.chestColor = black;
  k.bodyColor = black;
  k.legColor = black;
  k.armColor = black;
  k.handColor = black;
  k.decorations = {
      {On::Head, LookShape::Cylinder, {0.34f, 0.05f, 0.34f}, {0, 0.2f, 0}, {0, 0, 0}, {0.85f, 0.05f, 0.05f}},  // headband
      {On::Head, LookShape::Box, {0.03f, 0.2f, 0.02f}, {0.03f, 0.12f, -0.18f}, {0, 0, 20}, {0.85f, 0.05f, 0.05f}},  // its tail
      {On::Head, LookShape::Box, {0.2f, 0.04f, 0.02f}, {0, 0.17f, 0.155f}, {0, 0, 0}, {1.0f, 0.85f, 0.7f}},  // eye slit
      {On::Body, LookShape::Box, {0.4f, 0.06f, 0.26f}, {0, 0.14f, 0}, {0, 0, 0}, {0.55f, 0.1f, 0.1f}},  // sash
  };
  return k;
}

KindShape Armor() {
  KindShape k;
  k.kind = RoleType::Armor;
  k.name = "Armor";
  k.legLength = 0.8f;
  k.legRadius = 0.11f;
  k.bodySize = {0.5f, 0.4f, 0.32f};  // bulky plates
  k.chestSize = {0.6f, 0.4f, 0.34f};
  k.armRadius = 0.07f;
  k.handRadius = 0.09f;
  const Color steel{0.62f, 0.64f, 0.68f};
  k.skin = steel;
  k.chestColor = steel;
  k.bodyColor = {0.5f, 0.52f, 0.56f};
  k.legColor = steel;
  k.armColor = steel;
  k.handColor = {0.45f, 0.47f, 0.5f};
  // The helmet cube is centred on a head of the default radius 0.17 and clears it by 10 mm a side.
  // A larger headRadius would poke through.
  k.decorations = {
      {On::Head, LookShape::Box, {0.36f, 0.36f, 0.36f}, {0, 0.17f, 0}, {0, 0, 0}, steel},                     // helmet
      {On::Head, LookShape::Box, {0.26f, 0.04f, 0.02f}, {0, 0.2f, 0.185f}, {0, 0, 0}, {0.1f, 0.1f, 0.1f}},   // visor slit
      {On::Head, LookShape::Cone, {0.08f, 0.2f, 0.08f}, {0, 0.45f, 0}, {0, 0, 0}, {0.8f, 0.1f, 0.1f}},       // plume
      {On::Body, LookShape::Box, {0.52f, 0.08f, 0.34f}, {0, 0.1f, 0}, {0, 0, 0}, {0.55f, 0.35f, 0.15f}},     // leather belt
  };
  return k;
}

}  // namespace

const KindShape& Kind(RoleType kind) {
  // The enum value is the index, so the entries must stay in RoleType order. If kRoleTypeCount
  // grows without a new entry, the last slots silently hold default shapes with an empty name.
  static const std::array<KindShape, kRoleTypeCount> kinds = {Chef(), Doctor(), RecreationalYouth(), Boxer(), Ninja(),
                                                              Armor()};
  const int i = static_cast<int>(kind);
  // An index outside the table gives entry 0, the Chef.
  return kinds[static_cast<size_t>(i >= 0 && i < kRoleTypeCount ? i : 0)];
}

}  // namespace Content

// "ChallengeSingle1": a boxing ring on a stone pedestal over the sea.
#include "content/scene_kit.h"
#include "content/stage_builder.h"
#include "platform/render/material.h"
#include "platform/render/primitive_object.h"

namespace Content {
using namespace Kit;
namespace {
constexpr float kRopeLine = 6.9f;  // the ring's posts and ropes, just inside its floor's edge (7)
}  // namespace

Arena RingArena(Scene& s) {
  auto mat = Paint("RingMat", Color(0.86f, 0.3f, 0.26f), 0.25f);
  GameObject* floor = Block(s, "Floor", PrimitiveType::Cube, {0, -0.5f, 0}, {14, 1, 14}, mat);
  floor->tag = "Floor";
  Block(s, "RingApron", PrimitiveType::Cube, {0, -0.55f, 0}, {14.6f, 0.9f, 14.6f}, Paint("Apron", kPaper, 0.2f), false);
  Block(s, "Pedestal", PrimitiveType::Cylinder, {0, -7.5f, 0}, {9, 6.5f, 9}, Paint("Stone", Color(0.36f, 0.38f, 0.44f)),
        false);
  auto post = Paint("Post", Color(0.95f, 0.95f, 0.97f), 0.6f);
  for (float x : {-kRopeLine, kRopeLine})
    for (float z : {-kRopeLine, kRopeLine})
      Block(s, "Post", PrimitiveType::Cylinder, {x, 0.7f, z}, {0.35f, 0.7f, 0.35f}, post);
  // Three ropes between the posts hold a walking fighter in; one that is knocked down can still
  // slide out under the lowest or be thrown over the top. What holds is a thick wall behind
  // them at trunk height: a walking trunk is moved by its transform and would pass through a
  // thin rope, and a body lying on the floor passes under the wall. The ropes run along the
  // floor's edge, so whoever gets out has nothing left to stand on.
  auto rope = Paint("RingRope", Color(0.2f, 0.36f, 0.85f), 0.4f);
  for (float h : {0.35f, 0.7f, 1.05f})
    for (float side : {-kRopeLine, kRopeLine}) {
      Block(s, "RingRope", PrimitiveType::Cube, {side, h, 0}, {0.09f, 0.09f, 2 * kRopeLine}, rope, false);
      Block(s, "RingRope", PrimitiveType::Cube, {0, h, side}, {2 * kRopeLine, 0.09f, 0.09f}, rope, false);
    }
  constexpr float kRingWall = 0.9f;  // thick, yet short of a trunk put beyond the edge
  for (float sign : {-1.f, 1.f}) {
    const float at = sign * (kRopeLine + kRingWall * 0.5f);
    Wall(s, {at, 0.85f, 0}, {kRingWall, 0.7f, 2 * kRopeLine + 2 * kRingWall});
    Wall(s, {0, 0.85f, at}, {2 * kRopeLine + 2 * kRingWall, 0.7f, kRingWall});
  }
  Sea(s);
  Arena a;
  a.spawns = {{-4, 0.05f, -4}, {4, 0.05f, 4}, {4, 0.05f, -4}, {-4, 0.05f, 4}};
  a.areaCentre = {0, 12, 0};
  a.areaSize = {18, 30, 18};  // bottom 3 m under the floor, 2 m beyond the edges
  return a;
}

}  // namespace Content

// "ChallengeSingle2": two hedged islands joined by a railed bridge, over the sea.
#include "content/scene_kit.h"
#include "content/stage_builder.h"
#include "platform/render/material.h"
#include "platform/render/primitive_object.h"

namespace Content {
using namespace Kit;

Arena IslandsArena(Scene& s) {
  auto grass = Paint("Grass", Color(0.46f, 0.72f, 0.4f), 0.1f);
  auto rock = Paint("Rock", Color(0.52f, 0.47f, 0.42f), 0.15f);
  auto hedge = Paint("Hedge", Color(0.24f, 0.5f, 0.26f), 0.05f);
  for (float x : {-7.f, 7.f}) {
    GameObject* island = Block(s, "Floor", PrimitiveType::Cube, {x, -0.5f, 0}, {9, 1, 9}, grass);
    island->tag = "Floor";
    Block(s, "Cliff", PrimitiveType::Cylinder, {x, (kSeaLevel - 0.8f) * 0.5f, 0}, {7.5f, (-0.8f - kSeaLevel) * 0.5f, 7.5f},
          rock, false);
    // Hedges along the outer edges keep wanderers on the island (with a wall behind, as round
    // the ring); the edges facing the other island stay open.
    const float sign = x > 0 ? 1.f : -1.f;
    Block(s, "Hedge", PrimitiveType::Cube, {x + sign * 4.25f, 0.35f, 0}, {0.5f, 0.7f, 9}, hedge, false);
    Wall(s, {x + sign * (4 + kWallThickness * 0.5f), 0.6f, 0}, {kWallThickness, 1.2f, 9});
    for (float z : {-1.f, 1.f}) {
      Block(s, "Hedge", PrimitiveType::Cube, {x, 0.35f, z * 4.25f}, {9, 0.7f, 0.5f}, hedge, false);
      Wall(s, {x, 0.6f, z * (4 + kWallThickness * 0.5f)}, {9, 1.2f, kWallThickness});
    }
  }
  GameObject* bridge = Block(s, "Floor", PrimitiveType::Cube, {0, -0.3f, 0}, {5.2f, 0.6f, 2.2f},
                             Paint("Planks", Color(0.72f, 0.55f, 0.36f), 0.1f));
  bridge->tag = "Floor";
  // The bridge's hand rails hold: nobody walks through them, a hard knock still goes over.
  auto rail = Paint("Rail", Color(0.5f, 0.36f, 0.22f));
  for (float z : {-1.05f, 1.05f}) {
    for (float h : {0.5f, 0.95f}) Block(s, "Rail", PrimitiveType::Cube, {0, h, z}, {5.2f, 0.08f, 0.08f}, rail, false);
    for (float x : {-2.5f, 0.f, 2.5f})
      Block(s, "RailPost", PrimitiveType::Cube, {x, 0.5f, z}, {0.12f, 1, 0.12f}, rail, false);
    // From the rails outwards and down past the planks, so no foot slips between wall and
    // bridge; it stops short of a trunk that is already beyond them.
    Wall(s, {0, 0.3f, z > 0 ? 1.35f : -1.35f}, {5.2f, 1.8f, 0.7f});
  }
  Sea(s);
  Block(s, "Mound", PrimitiveType::Cube, {-8.5f, 0.25f, 2.5f}, {2, 0.5f, 2}, rock);
  Instantiate(CratePrefab(), {7.5f, 0.6f, 2.5f});
  Arena a;
  a.spawns = {{-9, 0.05f, -2}, {9, 0.05f, 2}, {5, 0.05f, -2}, {-5, 0.05f, 2}};
  a.areaCentre = {0, 12, 0};
  a.areaSize = {28, 30, 14};
  a.timerPosition = {0, 3.6f, 6.5f};
  a.crownHome = {0, 4, 0};
  return a;
}

}  // namespace Content

/*
 * Keeps the challenge stages in one static table, searched by scene name and walked at
 * registration, where each scene gets a builder that runs BuildStage on its row.
 */
#include "content/stage_catalogue.h"

#include "content/props.h"
#include "content/stage_builder.h"
#include "platform/scene.h"

namespace Content {

// The arenas, each in its own stage file.
Arena RingArena(Scene& s);     // stage_challenge1.cpp
Arena IslandsArena(Scene& s);  // stage_challenge2.cpp

const std::vector<StageRow>& Stages() {
  static const std::vector<StageRow> rows = {
      {"ChallengeSingle1", "挑战一 · 擂台", "Stage1", RingArena, Props::PlaceRingProps},
      {"ChallengeSingle2", "挑战二 · 双岛", "Stage2", IslandsArena, Props::PlaceIslandsProps},
  };
  return rows;
}

const StageRow* FindStage(const std::string& scene) {
  for (const StageRow& row : Stages())
    if (scene == row.scene) return &row;
  return nullptr;
}

void RegisterStageScenes() {
  for (const StageRow& row : Stages()) {
    // Points into the static table, so the row is still there however late the builder runs.
    const StageRow* stage = &row;
    SceneManager::Register(row.scene, [stage](Scene& s) { BuildStage(s, *stage); });
  }
}

}  // namespace Content

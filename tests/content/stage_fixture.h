#pragma once
// A stage opened at its second level, as a new match, with the AI standing still and the
// fighters free to move: the level whose end shows the result card.
#include "content/content.h"
#include "match/stage_results.h"
#include "platform/stored_settings.h"
#include "support/headless_engine.h"

inline void OpenLastLevel(HeadlessEngine& engine, const char* stage) {
  StageResults::ForgetMatch();
  StoredSettings::SetInt("LevelInt", 2);
  StoredSettings::SetString("levelString", stage);
  Content::RegisterAll();
  ASSERT_TRUE(SceneManager::LoadSceneNow(stage));
  if (GameObject* ai = GameObject::Find("AIManager")) ai->SetActive(false);
  engine.RunSeconds(4.5f);
}

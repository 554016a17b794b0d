/*
 * Polls the fighters every 0.1 s and acts when none or one is left alive. Start collects the
 * players once, so a fighter added later isn't counted. OnLevel reports the decision to
 * StageResults, then either stores level 2 and reloads the scene, or stores level 1, crowns the
 * survivor and loads the lobby. Survival itself is read from VolumeControlSingle, which other code
 * changes.
 */
#include "match/level_manager_single.h"

#include <string>

#include "fighter/role_game.h"
#include "frontend/audio_manager.h"
#include "match/level_content.h"
#include "match/stage_results.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/telemetry.h"
#include "combat/volume_control_single.h"
#include "fighter/create_player_single.h"

namespace {
bool Alive(GameObject* root) {
  auto* volume = root->GetComponent<VolumeControlSingle>();
  return volume && volume->ifSurvival;
}

// The rig the fighter plays with.
RoleGame* CurrentRig(GameObject* root) {
  auto* create = root->GetComponent<CreatePlayerSingle>();
  if (!create) return nullptr;
  GameObject* rig = create->GetGamePlayer();
  return rig ? rig->GetComponent<RoleGame>() : nullptr;
}
}  // namespace

void LevelManagerSingle::Start() {
  if (StoredSettings::GetInt("LevelInt") == 0) StoredSettings::SetInt("LevelInt", 1);
  players.clear();
  for (GameObject* go : GameObject::FindGameObjectsWithTag("Player")) players.emplace_back(go);
  StartCoroutine(OnLevel());
}

std::int32_t LevelManagerSingle::IfSceneChange() {
  // OnLevel acts on 0 and 1 only, so -1 keeps a scene with a single fighter from ending at once.
  if (players.size() <= 1) return -1;
  std::int32_t count = 0;
  GameObject* last = nullptr;
  for (const Ref<GameObject>& p : players) {
    GameObject* root = p.Get();
    if (!root || !Alive(root)) continue;
    ++count;
    last = root;
  }
  // With nobody alive survivalPlayer keeps its earlier value, which is why OnLevel checks a as
  // well.
  if (count != 1) return count;
  survivalPlayer = last;
  return 1;
}

Routine LevelManagerSingle::OnLevel() {
  co_await WaitForSeconds{0.1f};
  for (;;) {
    const std::int32_t a = IfSceneChange();
    if (a == 0 || a == 1) {
      const int level = StoredSettings::GetInt("LevelInt");
      Telemetry::Event("level", survivalPlayer && a == 1 ? survivalPlayer->name : "",
                       "level " + std::to_string(level) + " decided, alive " + std::to_string(a));
      // The banner and the result card; they only show what was decided here.
      if (auto* results = FindObjectOfType<StageResults>()) results->OnLevelDecided(level, a, survivalPlayer.Get());
      if (level == 1) {
        // Written before the reload: StageResults::Start reads 2 as the sign to keep the tallies
        // of level 1.
        StoredSettings::SetInt("LevelInt", 2);
        co_await WaitForSeconds{5};
        if (Scene* s = SceneManager::GetActiveScene()) SceneManager::LoadScene(s->name());
      } else {
        StoredSettings::SetInt("LevelInt", 1);
        // From here the waits add up to 1 + 1.5 + 5 = 7.5 s before the lobby loads.
        LevelContent();
        co_await WaitForSeconds{1};
        if (GameObject* music = GameObject::Find("BackgroundClip"))
          if (auto* source = music->GetComponent<AudioSource>()) source->Stop();
        co_await WaitForSeconds{1.5f};
        AudioManager::PlaySound(Resources::Load<AudioClip>("声音\\UI\\钟声1"));
        co_await WaitForSeconds{5};
        SceneManager::LoadScene("GameLobbySingle");
      }
    }
    co_await WaitForSeconds{0.1f};
  }
}

void LevelManagerSingle::LevelContent() {
  GameObject* holder = GameObject::Find("LevelContent");
  if (!holder || !survivalPlayer) return;
  // Anything thrown while crowning is dropped here, so OnLevel still goes on to the lobby.
  try {
    RoleGame* rig = CurrentRig(survivalPlayer.Get());
    // The :: is needed because this method's own name hides the class.
    auto* content = holder->GetComponent<::LevelContent>();
    if (!rig || !content) return;
    content->CrownLockPlayer(rig->body.Get());
  } catch (...) {
  }
}
